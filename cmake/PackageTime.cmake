# Run by cpack before it packages: unless SOURCE_DATE_EPOCH is set already, the time of the last
# commit becomes the time stamp of every file in the package, so that two packages of one commit
# are the same bytes. Outside a git checkout the package keeps the files' own times.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C ${CPACK_TRAMIL_SOURCE_DIR} log -1 --format=%ct
                  OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE status ERROR_QUIET)
  if(status EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} ${commit_time})
  endif()
endif()
