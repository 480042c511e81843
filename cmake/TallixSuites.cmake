# Read by CTest when it starts: one test entry per test program, plus one for each of
# its long suites. Starting a process (Qt and the sanitizer runtimes, the leak check at
# exit) costs far more than most suites take, and on the CI machine process starts do
# not run in parallel; long suites run apart so they overlap the rest.
# The failing case still names itself in the output.

# tallix_add_suites(<program> <area> <list file> <name prefix> <environment list> <long suites>)
# The program's entry is named <prefix><area>, a long suite's <prefix><area>.<suite>. A long
# suite written <suite>:<n> runs as n entries side by side, <prefix><area>.<suite>.1 to .<n>:
# GoogleTest's shards, which deal its cases out in turn, each case to one of them.
function(tallix_add_suites program area list_file prefix environment long_suites)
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
  set(excluded "")
  set(long_names "")
  foreach(long IN LISTS long_suites)
    set(suite "${long}")
    set(shards 1)
    if(long MATCHES "^(.+):([0-9]+)$")
      set(suite "${CMAKE_MATCH_1}")
      set(shards "${CMAKE_MATCH_2}")
    endif()
    set(name "${prefix}${area}.${suite}")
    list(FIND suites "${suite}" found)
    if(found EQUAL -1)
      # A name that is no suite any more (renamed, removed) fails, so the list stays true.
      add_test("${name}.NOT_A_SUITE" "${program}" --gtest_list_tests)
      set_tests_properties("${name}.NOT_A_SUITE" PROPERTIES WILL_FAIL TRUE)
      continue()
    endif()
    if(shards LESS 1 OR shards GREATER count_${suite})
      # A shard would run nothing.
      add_test("${name}.MORE_SHARDS_THAN_CASES" "${program}" --gtest_list_tests)
      set_tests_properties("${name}.MORE_SHARDS_THAN_CASES" PROPERTIES WILL_FAIL TRUE)
      continue()
    endif()
    list(APPEND long_names "${suite}")
    # CTest starts the costliest first: the long suites (a split one's shards among them, by
    # the whole suite's count), then programs by their count of cases.
    math(EXPR cost "100000 + ${count_${suite}}")
    if(shards EQUAL 1)
      add_test("${name}" "${program}" "--gtest_filter=${suite}.*")
      set_tests_properties("${name}" PROPERTIES ENVIRONMENT "${environment}" COST ${cost} TIMEOUT 900
        SKIP_RETURN_CODE 77)
    else()
      math(EXPR last "${shards} - 1")
      foreach(shard RANGE ${last})
        math(EXPR number "${shard} + 1")
        add_test("${name}.${number}" "${program}" "--gtest_filter=${suite}.*")
        set_tests_properties("${name}.${number}" PROPERTIES
          ENVIRONMENT "${environment};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard}"
          COST ${cost} TIMEOUT 900 SKIP_RETURN_CODE 77)
      endforeach()
    endif()
    list(APPEND excluded "${suite}.*")
  endforeach()
  set(rest 0)
  foreach(suite IN LISTS suites)
    list(FIND long_names "${suite}" found)
    if(found EQUAL -1)
      math(EXPR rest "${rest} + ${count_${suite}}")
    endif()
  endforeach()
  if(rest EQUAL 0)
    return()
  endif()
  set(filter "")
  if(excluded)
    list(JOIN excluded ":" filter)
    set(filter "--gtest_filter=-${filter}")
  endif()
  add_test("${prefix}${area}" "${program}" ${filter})
  # 77 is "every case skipped".
  set_tests_properties("${prefix}${area}" PROPERTIES ENVIRONMENT "${environment}" COST ${rest} TIMEOUT 900
    SKIP_RETURN_CODE 77)
endfunction()
