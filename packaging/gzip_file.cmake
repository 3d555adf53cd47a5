# cmake -DINPUT=FILE -DOUTPUT=FILE.gz -DGZIP=gzip -P gzip_file.cmake
# Compresses INPUT at the best level without the name and time stamp in the gzip header, so that
# the same source gives the same bytes (the Debian way for manual pages and changelogs).
execute_process(
  COMMAND "${GZIP}" -9 -n -c "${INPUT}"
  OUTPUT_FILE "${OUTPUT}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "gzip failed on ${INPUT}: ${status}")
endif()
