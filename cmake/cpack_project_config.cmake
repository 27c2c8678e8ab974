# Read by cpack before it builds a package (CPACK_PROJECT_CONFIG_FILE).
#
# CPack gives every file in the package, and the package's own archives, the time stamp
# SOURCE_DATE_EPOCH when it is set; otherwise the time of the build, and no two packages would
# be alike. Unless the caller sets it, it is the time of the source tree's last commit, and for
# a tree without git history (an unpacked source archive, a container build context) the date
# of the newest entry of packaging/changelog. Taken here, at packaging time, so that a commit
# made after configuring counts.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  execute_process(COMMAND git -C "${CPACK_PR_SOURCE_DIR}" log -1 --format=%ct
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE git_status ERROR_QUIET)
  if(NOT git_status EQUAL 0 OR epoch STREQUAL "")
    execute_process(COMMAND dpkg-parsechangelog -l "${CPACK_PR_SOURCE_DIR}/packaging/changelog"
                            -STimestamp
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()
