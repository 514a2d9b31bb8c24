file(REMOVE_RECURSE
  "liborbalux_core.a"
)
