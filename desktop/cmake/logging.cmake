# The crash record's backtrace names the program's own functions only when their symbols are
# exported to the dynamic symbol table.
target_link_options(tolvane PRIVATE -rdynamic)
