# Helpers that every area of the tree uses to declare its library and tests.
#
# Each folder below src/ that holds a CMakeLists.txt is one area library; each
# folder below tests/ is one test executable. Areas name the areas they need,
# so building one area's tests compiles only what they depend on.

set(TALLIX_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)
if(TALLIX_WERROR)
  list(APPEND TALLIX_WARNINGS -Werror)
endif()

add_library(tallix_options INTERFACE)
target_compile_options(tallix_options INTERFACE ${TALLIX_WARNINGS})
target_compile_definitions(tallix_options INTERFACE
  TALLIX_VERSION="${PROJECT_VERSION}")
target_include_directories(tallix_options INTERFACE ${PROJECT_SOURCE_DIR}/src)
if(TALLIX_SANITIZE)
  target_compile_options(tallix_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(tallix_options INTERFACE -fsanitize=address,undefined)
endif()

# One precompiled header shared by every core area (Qt Core, Network, QCoro, std).
add_library(tallix_pch_core OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch_dummy.cpp)
target_link_libraries(tallix_pch_core PUBLIC tallix_options Qt6::Core Qt6::Network Qt6::Concurrent Qt6::DBus QCoro6::Core QCoro6::Network QCoro6::DBus)
target_precompile_headers(tallix_pch_core PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch_core.h)

add_library(tallix_pch_ui OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch_dummy.cpp)
target_link_libraries(tallix_pch_ui PUBLIC tallix_options Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network Qt6::Concurrent Qt6::DBus QCoro6::Core QCoro6::Network QCoro6::DBus)
target_precompile_headers(tallix_pch_ui PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch_ui.h)

# tallix_area(NAME name [UI|SCENE] DEPS dep...)
# Makes the static library tallix_<name> from the .cpp files of the calling folder
# and adds it to tallix_core, tallix_ui or tallix_scene.
function(tallix_area)
  cmake_parse_arguments(A "UI;SCENE" "NAME" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  file(GLOB cpps CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(target tallix_${A_NAME})
  if(NOT cpps)
    # Headers only (or nothing yet): an interface library carries the dependencies.
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE tallix_options Qt6::Core Qt6::Network Qt6::Concurrent Qt6::DBus QCoro6::Core QCoro6::Network QCoro6::DBus ${A_DEPS})
    if(A_UI OR A_SCENE)
      target_link_libraries(${target} INTERFACE Qt6::Gui Qt6::Widgets)
    endif()
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_link_libraries(${target} PUBLIC tallix_options Qt6::Core Qt6::Network Qt6::Concurrent Qt6::DBus QCoro6::Core QCoro6::Network QCoro6::DBus ${A_DEPS})
  if(A_UI OR A_SCENE)
    target_link_libraries(${target} PUBLIC Qt6::Gui Qt6::Widgets)
    target_precompile_headers(${target} REUSE_FROM tallix_pch_ui)
  else()
    target_precompile_headers(${target} REUSE_FROM tallix_pch_core)
  endif()
  if(A_UI)
    set_property(GLOBAL APPEND PROPERTY TALLIX_UI_AREAS ${target})
  elseif(A_SCENE)
    set_property(GLOBAL APPEND PROPERTY TALLIX_SCENE_AREAS ${target})
  else()
    set_property(GLOBAL APPEND PROPERTY TALLIX_CORE_AREAS ${target})
  endif()
endfunction()

# tallix_test(NAME name [UI] [XCB] LIBS lib...)
# Makes the GoogleTest executable test_<name> from the .cpp files of the calling folder.
# Tests run on the offscreen Qt platform unless XCB asks for the virtual X display.
function(tallix_test)
  cmake_parse_arguments(T "UI;XCB" "NAME" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  file(GLOB cpps CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT cpps)
    return()
  endif()
  set(target test_${T_NAME})
  add_executable(${target} ${sources})
  if(T_UI OR T_XCB)
    target_link_libraries(${target} PRIVATE ${T_LIBS} tallix_testmain_ui GTest::gtest GTest::gmock Qt6::Test)
    target_precompile_headers(${target} REUSE_FROM tallix_pch_ui)
  else()
    target_link_libraries(${target} PRIVATE ${T_LIBS} tallix_testmain GTest::gtest GTest::gmock Qt6::Test)
    target_precompile_headers(${target} REUSE_FROM tallix_pch_core)
  endif()
  set(platform offscreen)
  if(T_XCB)
    set(platform xcb)
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=${platform}" TIMEOUT 120
               SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
endfunction()

# Adds every subfolder of the calling folder that has a CMakeLists.txt.
function(tallix_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
