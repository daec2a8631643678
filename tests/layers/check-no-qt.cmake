# cmake -DFILES="a;b" -P check-no-qt.cmake: fails when any of the files
# needs a Qt library at run time (ldd lists what the loader would map).
foreach(file IN LISTS FILES)
    execute_process(COMMAND ldd ${file} OUTPUT_VARIABLE libs RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "ldd ${file} failed")
    endif()
    string(REGEX MATCHALL "libQt[^ ]*" qt "${libs}")
    if(qt)
        message(FATAL_ERROR "${file} links Qt: ${qt}")
    endif()
    message(STATUS "${file}: no Qt library")
endforeach()
