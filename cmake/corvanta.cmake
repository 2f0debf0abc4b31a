# Shared helpers for the project's targets.

# corvanta_glob(OUT ROOT [EXCLUDE regex...]): every .cc below ROOT, re-globbed when files appear.
function(corvanta_glob out root)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${root}/*.cc ${root}/*.c)
  list(SORT files)
  set(${out} ${files} PARENT_SCOPE)
endfunction()
