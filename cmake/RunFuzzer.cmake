# Runs one libFuzzer harness: every seed once, then fuzzing for SECONDS.
# libFuzzer writes new inputs into the first folder it is given only, so the
# scratch folder in the build tree comes first, emptied for a run that does
# not depend on the last, and the seed folders after it are never written.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
foreach(_seed_dir IN LISTS SEEDS)
  if(NOT IS_DIRECTORY "${_seed_dir}")
    message(FATAL_ERROR "seed folder ${_seed_dir} does not exist")
  endif()
endforeach()
execute_process(
  COMMAND "${FUZZER}" "${WORK}" ${SEEDS} -max_total_time=${SECONDS} -max_len=${MAX_LEN} "-artifact_prefix=${WORK}/../"
          -seed=1 -rss_limit_mb=2048 -timeout=10 -print_final_stats=1
  RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "fuzzer ${FUZZER} failed with ${_rc}")
endif()
