# Fails when the executable EXE holds an accepted password as text, as
# `strings` would show it. A text the program does hold proves the scan reads it.
file(STRINGS "${EXE}" known REGEX "Please enter a password to shut down")
if(NOT known)
  message(FATAL_ERROR "the scan finds no text in ${EXE}")
endif()
file(STRINGS "${EXE}" found REGEX "[Gg][Aa][Rr][Dd][Ee][Nn] *[Mm][Oo][Ss][Ss] *[Tt][Hh][Ii][Nn]")
if(found)
  message(FATAL_ERROR "${EXE} holds a password in the clear: ${found}")
endif()
