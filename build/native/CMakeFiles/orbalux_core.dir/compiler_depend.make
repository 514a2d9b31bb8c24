# Empty compiler generated dependencies file for orbalux_core.
# This may be replaced when dependencies are built.
