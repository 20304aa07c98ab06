# Copies SOURCE to TARGET unless TARGET exists: the settings file in the
# program folder belongs to the operator once it is there.
if(NOT EXISTS "${TARGET}")
  configure_file("${SOURCE}" "${TARGET}" COPYONLY)
endif()
