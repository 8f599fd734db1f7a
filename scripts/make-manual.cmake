# Typesets the user guide: groff -ms -t -Tpdf SOURCE into OUTPUT.
#   cmake -DGROFF=<groff> -DSOURCE=<versella.ms> -DOUTPUT=<versella.pdf> -P make-manual.cmake
# The PDF is written beside OUTPUT first and renamed into place only when
# groff succeeded, so a failed run never leaves a half-written manual that
# the next build would take as up to date.
foreach(var GROFF SOURCE OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "make-manual.cmake: ${var} is not set")
  endif()
endforeach()

set(partial "${OUTPUT}.part")
execute_process(
  COMMAND ${GROFF} -ms -t -Tpdf -ww ${SOURCE}
  OUTPUT_FILE ${partial}
  ERROR_VARIABLE messages
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${partial})
  message(FATAL_ERROR "groff failed (${result}) on ${SOURCE}:\n${messages}")
endif()
if(messages)
  message(WARNING "groff on ${SOURCE}:\n${messages}")
endif()
file(RENAME ${partial} ${OUTPUT})
