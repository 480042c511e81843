# Installs the pinned Codex command-line program into DIR with `npm ci` (integrity hashes
# from the committed lock file, no install scripts run) and keeps it there: a later run
# with the same lock file does nothing. Several test processes may call this at once;
# the lock makes them wait for one install.
#   cmake -DDIR=<folder> -P InstallCodexCli.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT DIR)
  message(FATAL_ERROR "DIR is not set")
endif()
get_filename_component(source_dir "${CMAKE_CURRENT_LIST_FILE}" DIRECTORY)
file(MAKE_DIRECTORY "${DIR}")
file(LOCK "${DIR}/.install-lock" GUARD PROCESS TIMEOUT 600 RESULT_VARIABLE lock_result)
if(NOT lock_result STREQUAL "0")
  message(FATAL_ERROR "Could not lock ${DIR}: ${lock_result}")
endif()

file(SHA256 "${source_dir}/package-lock.json" lock_hash)
set(stamp "${DIR}/installed-${lock_hash}")
if(EXISTS "${stamp}" AND EXISTS "${DIR}/node_modules/.bin/codex")
  return()
endif()

find_program(NPM_PROGRAM npm)
if(NOT NPM_PROGRAM)
  message(FATAL_ERROR "npm is not installed")
endif()
file(REMOVE_RECURSE "${DIR}/node_modules")
file(GLOB old_stamps "${DIR}/installed-*")
if(old_stamps)
  file(REMOVE ${old_stamps})
endif()
file(COPY "${source_dir}/package.json" "${source_dir}/package-lock.json" DESTINATION "${DIR}")
execute_process(
  COMMAND "${NPM_PROGRAM}" ci --ignore-scripts --no-audit --no-fund --prefix "${DIR}"
  WORKING_DIRECTORY "${DIR}"
  RESULT_VARIABLE npm_result
  TIMEOUT 540)
if(NOT npm_result STREQUAL "0")
  message(FATAL_ERROR "npm ci failed: ${npm_result}")
endif()
file(WRITE "${stamp}" "")
