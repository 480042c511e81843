# Helpers that every area of the tree uses to declare its library and tests.
#
# Each folder below src/ that holds a CMakeLists.txt is one area library; each
# folder below tests/ is one test executable. Areas name the areas they need,
# so building one area's tests compiles only what they depend on.

set(TALLIX_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)
if(TALLIX_WERROR)
  list(APPEND TALLIX_WARNINGS -Werror)
endif()

# The maker's relay and feedback service: scheme, host and optional port, https only.
set(TALLIX_RELAY_HOST "https://relay.tallix.app" CACHE STRING "Origin of the relay and feedback service (https only)")
if(NOT TALLIX_RELAY_HOST MATCHES "^https://[A-Za-z0-9.-]+(:[0-9]+)?$")
  message(FATAL_ERROR "TALLIX_RELAY_HOST must be https://host[:port], not '${TALLIX_RELAY_HOST}'")
endif()

add_library(tallix_options INTERFACE)
target_compile_options(tallix_options INTERFACE ${TALLIX_WARNINGS})
target_compile_definitions(tallix_options INTERFACE
  TALLIX_VERSION="${PROJECT_VERSION}" TALLIX_RELAY_HOST="${TALLIX_RELAY_HOST}")
target_include_directories(tallix_options INTERFACE ${PROJECT_SOURCE_DIR}/src)
if(CCACHE_PROGRAM)
  # Without it a precompiled header carries its build time and ccache cannot reuse it.
  target_compile_options(tallix_options INTERFACE -Xclang -fno-pch-timestamp)
endif()
if(TALLIX_SANITIZE)
  target_compile_options(tallix_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(tallix_options INTERFACE -fsanitize=address,undefined)
endif()

# What core areas may link: no Gui, no Widgets, no DBus. The Linux layer (PLATFORM
# areas) and the widget areas add those; scene areas add Gui and OpenGL only.
set(TALLIX_CORE_LIBS tallix_options Qt6::Core Qt6::Network Qt6::Concurrent QCoro6::Core QCoro6::Network)
set(TALLIX_DESKTOP_LIBS Qt6::Gui Qt6::DBus QCoro6::DBus)
set(TALLIX_SCENE_LIBS Qt6::Gui Qt6::OpenGL)

# One precompiled header shared by every core area (Qt Core, Network, QCoro, std).
add_library(tallix_pch_core OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch_dummy.cpp)
target_link_libraries(tallix_pch_core PUBLIC ${TALLIX_CORE_LIBS})
target_precompile_headers(tallix_pch_core PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch_core.h)

add_library(tallix_pch_ui OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch_dummy.cpp)
target_link_libraries(tallix_pch_ui PUBLIC tallix_options Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network Qt6::Concurrent Qt6::DBus QCoro6::Core QCoro6::Network QCoro6::DBus)
target_precompile_headers(tallix_pch_ui PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch_ui.h)

# The test programs' headers add GoogleTest: parsing gtest.h alone costs
# about 3 s a file in the sanitizer build.
add_library(tallix_pch_test_core OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch_dummy.cpp)
target_link_libraries(tallix_pch_test_core PUBLIC ${TALLIX_CORE_LIBS} GTest::gtest)
target_precompile_headers(tallix_pch_test_core PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch_test_core.h)

add_library(tallix_pch_test_ui OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch_dummy.cpp)
target_link_libraries(tallix_pch_test_ui PUBLIC tallix_options Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network Qt6::Concurrent
                      Qt6::DBus QCoro6::Core QCoro6::Network QCoro6::DBus GTest::gtest)
target_precompile_headers(tallix_pch_test_ui PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch_test_ui.h)

# Turns AUTOMOC off for a target none of whose files declares a meta-object: its
# scan, compiler-predefines run and empty moc file cost about two seconds a target.
function(tallix_moc_only_when_needed target)
  foreach(file ${ARGN})
    file(STRINGS ${file} declarations REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE")
    if(declarations)
      return()
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
endfunction()

# tallix_area(NAME name [UI|SCENE|PLATFORM] [NESTED] [OPTIMIZED] DEPS dep...)
# Makes the static library tallix_<name> from the .cpp files of the calling folder
# and adds it to tallix_core, tallix_ui or tallix_scene. A PLATFORM area (the Linux
# layer) may use Gui and DBus and belongs to none of them. A SCENE area (scene graph,
# renderer, ships) may use Gui and OpenGL, never Widgets or DBus.
# NESTED takes the files of its sub-folders too: one library laid out in folders.
# OPTIMIZED compiles it with -O1 in a Debug build (the sanitizer build the tests run): code the
# tests run at length, such as every ship model built again and again, then costs them about a
# third of its unoptimized time. Such an area does without the shared precompiled header, which
# is made without optimization.
function(tallix_area)
  cmake_parse_arguments(A "UI;SCENE;PLATFORM;NESTED;OPTIMIZED" "NAME" "DEPS" ${ARGN})
  set(libs ${TALLIX_CORE_LIBS})
  if(A_UI)
    list(APPEND libs ${TALLIX_DESKTOP_LIBS} Qt6::Widgets)
  elseif(A_SCENE)
    list(APPEND libs ${TALLIX_SCENE_LIBS})
  elseif(A_PLATFORM)
    list(APPEND libs ${TALLIX_DESKTOP_LIBS})
  endif()
  set(glob GLOB)
  if(A_NESTED)
    set(glob GLOB_RECURSE)
  endif()
  file(${glob} sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  file(${glob} cpps CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(target tallix_${A_NAME})
  if(NOT cpps)
    # Headers only (or nothing yet): an interface library carries the dependencies.
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${libs} ${A_DEPS})
    return()
  endif()
  add_library(${target} STATIC ${sources})
  tallix_moc_only_when_needed(${target} ${sources})
  target_link_libraries(${target} PUBLIC ${libs} ${A_DEPS})
  if(A_OPTIMIZED AND CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${target} PRIVATE -O1)
  elseif(A_UI)
    target_precompile_headers(${target} REUSE_FROM tallix_pch_ui)
  else()
    target_precompile_headers(${target} REUSE_FROM tallix_pch_core)
  endif()
  if(A_UI)
    set_property(GLOBAL APPEND PROPERTY TALLIX_UI_AREAS ${target})
  elseif(A_SCENE)
    set_property(GLOBAL APPEND PROPERTY TALLIX_SCENE_AREAS ${target})
  elseif(NOT A_PLATFORM)
    set_property(GLOBAL APPEND PROPERTY TALLIX_CORE_AREAS ${target})
  endif()
endfunction()

# Core areas stay free of the desktop: fails the configure step when one of them
# reaches Gui, Widgets or DBus through its dependencies, or depends on a non-core area.
# Scene areas likewise never reach Widgets or DBus, nor an area outside core and scene.
function(tallix_check_core_links)
  get_property(core GLOBAL PROPERTY TALLIX_CORE_AREAS)
  get_property(scene GLOBAL PROPERTY TALLIX_SCENE_AREAS)
  tallix_check_area_links("${core}" "${core}" Qt6::Gui Qt6::Widgets Qt6::DBus QCoro6::DBus Qt6::OpenGL)
  tallix_check_area_links("${scene}" "${core};${scene}" Qt6::Widgets Qt6::DBus QCoro6::DBus Qt6::OpenGLWidgets)
endfunction()

# Fails the configure step when one of the areas reaches a forbidden library, or a
# tallix_ library outside the allowed ones, through its dependencies.
function(tallix_check_area_links areas allowed)
  set(forbidden ${ARGN})
  foreach(area ${areas})
    set(queue ${area})
    set(seen)
    while(queue)
      list(POP_FRONT queue current)
      if(current IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${current})
      get_target_property(type ${current} TYPE)
      if(type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(links ${current} INTERFACE_LINK_LIBRARIES)
      else()
        get_target_property(links ${current} LINK_LIBRARIES)
      endif()
      foreach(link ${links})
        if(link IN_LIST forbidden OR (link MATCHES "^tallix_" AND TARGET ${link} AND NOT link IN_LIST allowed
                                      AND NOT link STREQUAL "tallix_options"))
          message(FATAL_ERROR "area ${area} must not link ${link} (through ${current})")
        endif()
        if(link MATCHES "^tallix_" AND TARGET ${link})
          list(APPEND queue ${link})
        endif()
      endforeach()
    endwhile()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL tallix_check_core_links)

# tallix_test(NAME name [UI] [XCB] [PLAIN] [NESTED] LIBS lib... [LONG suite...])
# Makes the GoogleTest executable test_<name> from the .cpp files of the calling folder.
# Tests run on the offscreen Qt platform unless XCB asks for the virtual X display.
# PLAIN builds the program without Qt, the sanitizers and the precompiled headers, even in
# the sanitizer build: for what the sanitizers replace (the C library's allocator). It
# compiles the sources it tests itself, as every area library is built with the sanitizers.
# LONG names the suites that take many seconds: each gets a CTest entry of its own, or n
# entries for Suite:n, each a GoogleTest shard of it.
# NESTED takes the files of its sub-folders too: one program laid out in folders.
function(tallix_test)
  cmake_parse_arguments(T "UI;XCB;PLAIN;NESTED" "NAME" "LIBS;LONG" ${ARGN})
  set(glob GLOB)
  if(T_NESTED)
    set(glob GLOB_RECURSE)
  endif()
  file(${glob} sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  file(${glob} cpps CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT cpps)
    return()
  endif()
  set(target test_${T_NAME})
  add_executable(${target} ${sources})
  tallix_moc_only_when_needed(${target} ${sources})
  if(T_PLAIN)
    target_compile_options(${target} PRIVATE ${TALLIX_WARNINGS})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PRIVATE ${T_LIBS} tallix_testmain_plain GTest::gtest)
  elseif(T_UI OR T_XCB)
    target_link_libraries(${target} PRIVATE ${T_LIBS} tallix_testmain_ui GTest::gtest GTest::gmock Qt6::Test)
    target_precompile_headers(${target} REUSE_FROM tallix_pch_test_ui)
  else()
    target_link_libraries(${target} PRIVATE ${T_LIBS} tallix_testmain GTest::gtest GTest::gmock Qt6::Test)
    target_precompile_headers(${target} REUSE_FROM tallix_pch_test_core)
  endif()
  set(platform offscreen)
  if(T_XCB)
    set(platform xcb)
  endif()
  # The list of tests is read once per build, in parallel with the rest of the build.
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}>
            -DOUT=${CMAKE_CURRENT_BINARY_DIR}/${target}.tests -P ${PROJECT_SOURCE_DIR}/cmake/ListTests.cmake
    VERBATIM)
  tallix_register_suites(${target} ENVIRONMENT "QT_QPA_PLATFORM=${platform}" LONG ${T_LONG})
endfunction()

# tallix_register_suites(target [PREFIX prefix] [ENVIRONMENT VAR=value...] [LONG suite...])
# Registers the CTest entries of a test program: <prefix><area> runs its suites but the
# LONG ones, each of which is <prefix><area>.<suite> (test_git is git); call it again
# with another prefix and environment to run the same suites a second way (the window
# tests under a window manager).
function(tallix_register_suites target)
  cmake_parse_arguments(R "" "PREFIX" "ENVIRONMENT;LONG" ${ARGN})
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}${R_PREFIX}suites.cmake)
  string(REGEX REPLACE "^test_" "" area ${target})
  file(GENERATE OUTPUT ${include_file} CONTENT
"include([==[${PROJECT_SOURCE_DIR}/cmake/TallixSuites.cmake]==])
tallix_add_suites([==[$<TARGET_FILE:${target}>]==] [==[${area}]==] [==[${CMAKE_CURRENT_BINARY_DIR}/${target}.tests]==] [==[${R_PREFIX}]==] [==[${R_ENVIRONMENT}]==] [==[${R_LONG}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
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
