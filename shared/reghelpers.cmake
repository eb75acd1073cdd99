# The registry helpers every deliverable builds in.
tabrelle_library(tabrelle_reghelpers SOURCES modRegFunctions.cpp LIBS tabrelle_registry tabrelle_winerror)
tabrelle_test(reghelpers_test SOURCES modRegFunctions_test.cpp LIBS tabrelle_reghelpers)
