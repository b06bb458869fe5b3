# Sourced by the Windows table tests: the export and import tables of a PE file, read from
# "objdump -p", and the source files of its symbols, read from "objdump -t".

# "ORDINAL NAME" for each export by name.
pe_exports() {
    "$OBJDUMP" -p "$1" | awk '
        /^Ordinal Base/ { base = $3 }
        /^\[Ordinal\/Name Pointer\] Table/ { in_names = 1; next }
        in_names && NF == 0 { in_names = 0 }
        in_names && match($0, /\[ *[0-9]+\]/) {
            index_text = substr($0, RSTART + 1, RLENGTH - 2)
            ordinal = index_text + base
            # Newer objdumps print the biased ordinal as well.
            if (match($0, /\+base\[ *[0-9]+\]/)) ordinal = substr($0, RSTART + 6, RLENGTH - 7) + 0
            print ordinal, $NF
        }'
}

# "DLL NAME" for each import; NAME is "<none>" or an ordinal word for an import by ordinal.
pe_imports() {
    "$OBJDUMP" -p "$1" | awk '
        /^\tDLL Name:/ { dll = $3; next }
        NF == 0 { dll = "" }
        dll != "" && /^\t[0-9a-f]+\t/ { print dll, $3 }'
}

# The imported DLLs, lower case, sorted.
pe_imported_dlls() {
    pe_imports "$1" | awk '{ print tolower($1) }' | LC_ALL=C sort -u
}

# "SOURCE SYMBOL" for each symbol whose name matches the pattern.
pe_symbol_sources() {
    "$OBJDUMP" -t "$1" | awk -v pattern="$2" '
        /\(scl 103\)/ { source = $NF; next }
        /^\[/ && $NF ~ pattern { print source, $NF }'
}
