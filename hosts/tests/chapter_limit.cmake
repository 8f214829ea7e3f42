# Allows ROWS chapters on up to three trays in the driver INI of the printers of a set-up machine root
# (ROOT): the model's data offers none of its own, so the chapter dialog's sample runs on a printer
# configured for them.
set(ini ${ROOT}/c/_zarn/kvdrvset.ini)
if(NOT EXISTS ${ini})
  message(FATAL_ERROR "no driver INI at ${ini}")
endif()
file(READ ${ini} text)
string(REGEX REPLACE "\nChapterMax=[0-9]*" "\nChapterMax=${ROWS}" text "${text}")
string(REGEX REPLACE "\nChapterTrayMax=[0-9]*" "\nChapterTrayMax=3" text "${text}")
file(WRITE ${ini} "${text}")
message("chapters allowed: ${ROWS}")
