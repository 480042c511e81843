# Read by CTest when it starts: one test entry per GoogleTest suite of a program.
# A suite's cases share one process (loading Qt and the sanitizer runtimes once);
# the failing case still names itself in the output.

# tallix_add_suites(<program> <area> <list file> <name prefix> <environment list>)
# Entries are named <prefix><area>.<suite>: two programs may have suites of one name.
function(tallix_add_suites program area list_file prefix environment)
  if(NOT EXISTS "${list_file}")
    add_test("${prefix}${area}.NOT_LISTED" "${program}" --gtest_list_tests)
    set_tests_properties("${prefix}${area}.NOT_LISTED" PROPERTIES WILL_FAIL TRUE)
    return()
  endif()
  file(STRINGS "${list_file}" lines)
  set(suite "")
  set(suites "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      set(count_${suite} 0)
    elseif(suite AND line MATCHES "^  [^ ]")
      math(EXPR count_${suite} "${count_${suite}} + 1")
    endif()
  endforeach()
  foreach(suite IN LISTS suites)
    set(name "${prefix}${area}.${suite}")
    add_test("${name}" "${program}" "--gtest_filter=${suite}.*")
    # Larger suites first, so a long one does not start last; 77 is "every case skipped".
    set_tests_properties("${name}" PROPERTIES
      ENVIRONMENT "${environment}"
      COST "${count_${suite}}"
      TIMEOUT 900
      SKIP_RETURN_CODE 77)
  endforeach()
endfunction()
