# Runs one libFuzzer harness for a bounded time. Seeds are copied into a work
# folder in the build tree: the shared corpus is never written to.
file(MAKE_DIRECTORY "${WORK}")
foreach(_seed_dir IN LISTS SEEDS)
  if(IS_DIRECTORY "${_seed_dir}")
    file(GLOB _seeds "${_seed_dir}/*")
    foreach(_s IN LISTS _seeds)
      if(NOT IS_DIRECTORY "${_s}")
        file(COPY "${_s}" DESTINATION "${WORK}")
      endif()
    endforeach()
  endif()
endforeach()
execute_process(
  COMMAND "${FUZZER}" "${WORK}" -max_total_time=${SECONDS} -max_len=${MAX_LEN} "-artifact_prefix=${WORK}/../" -seed=1
          -rss_limit_mb=2048 -timeout=10 -print_final_stats=1
  RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "fuzzer ${FUZZER} failed with ${_rc}")
endif()
