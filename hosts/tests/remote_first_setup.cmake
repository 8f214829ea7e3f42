# A new printer of a server on a terminal server with the maker's status service, on a fresh machine
# root (ROOT): its first set-up fetches the server's files into the printer's cache folder, and the
# user's next document call copies the fetched lists into the user's driver INI. The server "\\PLOTSRV"
# is a server on the same machine: its printer is added with `printer add --server`, its files lie in
# its share "C$". Needs KVHOST, ROOT, DRIVER.
include(${CMAKE_CURRENT_LIST_DIR}/ini_read.cmake)
set(printer "Plot room")
file(REMOVE_RECURSE ${ROOT})
kvhost_run(machine init ${ROOT})
kvhost_run(setup --status-service)
kvhost_run(machine set TerminalServer=1)
# The server's configuration of its printer: its driver INI with a preset and a quality entry, its bidi
# INI, and the two files they name.
set(share ${ROOT}/unc/PLOTSRV/C$)
file(WRITE ${share}/_zarn/kvdrvset.ini
  "[${printer}]\r\nCount=1\r\nPresetList0=C:\\Presets\\Office.rsd\r\nPresetList0Name=Office\r\n"
  "QualityCount=1\r\nQualityList0=C:\\Presets\\Fine.rsq\r\nQualityList0Name=Fine\r\n")
file(WRITE ${share}/_zarn/kvbidi.ini "[${printer}]\r\nBidiFlag=1\r\n")
file(WRITE ${share}/Presets/Office.rsd "[${printer}]\r\nRstVersion=322\r\n")
file(WRITE ${share}/Presets/Fine.rsq "[${printer}]\r\nRstVersion=322\r\n")
kvhost_run(printer add ${printer} --server \\\\PLOTSRV --driver ${DRIVER})

# The printer added on this machine: its first set-up fetches.
kvhost_run(printer add ${printer} --driver ${DRIVER})
set(cache "${ROOT}/c/_zarn/${printer}")
foreach(f kvbidi.ini kvdrvset.ini Office.rsd Fine.rsq)
  if(NOT EXISTS "${cache}/${f}")
    message(FATAL_ERROR "set-up fetched no ${f} into ${cache}")
  endif()
endforeach()
ini_value("${cache}/kvdrvset.ini" telvan TelvanFlg flag)
expect("TelvanFlg after the fetch" "${flag}" "1")
message("set-up fetched the server's files into the cache folder")

# The user's next document call copies the lists into the user's driver INI.
set(user ${ROOT}/c/Users/user/AppData/LocalLow/_zarn/kvdrvset.ini)
execute_process(COMMAND ${KVHOST} --root ${ROOT} docprops ${printer} OUTPUT_QUIET ERROR_QUIET)
ini_value(${user} ${printer} PresetList0 preset)
expect("the user's PresetList0" "${preset}" "C:\\_zarn\\Office.rsd")
ini_value(${user} ${printer} PresetList0Name name)
expect("the user's PresetList0Name" "${name}" "Office")
ini_value(${user} ${printer} QualityList0 quality)
expect("the user's QualityList0" "${quality}" "C:\\_zarn\\Fine.rsq")
ini_value("${cache}/kvdrvset.ini" telvan TelvanFlg flag)
expect("TelvanFlg after the copy" "${flag}" "2")
message("document properties copied the lists into the user's driver INI")
