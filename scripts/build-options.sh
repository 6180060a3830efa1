# The CMake options of the build folder that scripts/run.sh and
# scripts/test.sh share, sourced by both. They must be the same in both:
# an option that differs changes the compiler's flags, and the next script
# would recompile every file the other one built.
#
# Warnings are errors in our own code: these scripts install Debian 12's
# compiler, whose warnings the code is kept free of. KALDEN_WERROR=OFF in
# the environment turns that off for both (a newer compiler may warn of
# more); a hand-made build leaves it off unless told.
kalden_build_options=(-DKALDEN_WERROR="${KALDEN_WERROR:-ON}")
