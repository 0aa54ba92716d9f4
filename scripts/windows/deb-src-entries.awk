# Reads apt source files, one-line (.list) and deb822 (.sources), and prints one "deb-src" line
# for each URI and suite of this Debian release (the variable codename, and its -updates and
# -security suites) with its components and its key (signed-by). Entries of other suites
# (backports, third-party repositories), disabled stanzas, and options such as
# trusted=yes that would weaken apt's signature check are left out. A stanza whose key is
# written inline rather than as a file is left out too: a one-line entry cannot carry it.

function of_this_release(suite) {
    return suite == codename || suite == codename "-updates" || suite == codename "-security"
}

function emit(uri, suite, components, key,    id, opts) {
    if (!of_this_release(suite) || components == "")
        return
    id = uri " " suite
    if (id in seen)
        return
    seen[id] = 1
    opts = key == "" ? "" : "[signed-by=" key "] "
    print "deb-src " opts uri " " suite " " components
}

function emit_stanza(    n, i, j, types, uris, suites, has_deb) {
    if (tolower(field["enabled"]) != "no" && field["uris"] != "" && !inline_key) {
        n = split(field["types"], types, " ")
        for (i = 1; i <= n; i++)
            if (types[i] == "deb" || types[i] == "deb-src")
                has_deb = 1
        if (has_deb) {
            n = split(field["uris"], uris, " ")
            split(field["suites"], suites, " ")
            for (i = 1; i <= n; i++)
                for (j in suites)
                    emit(uris[i], suites[j], field["components"], field["signed-by"])
        }
    }
    delete field
    inline_key = 0
    last = ""
}

FNR == 1 {
    if (in_stanza)
        emit_stanza()
    in_stanza = 0
    deb822 = FILENAME ~ /\.sources$/
}

# deb822: "Key: value" fields, continuation lines start with a blank, stanzas end at an empty line
deb822 && /^[ \t]*#/ { next }
deb822 && /^[ \t]*$/ { if (in_stanza) emit_stanza(); in_stanza = 0; next }
deb822 && /^[ \t]/ { if (last == "signed-by") inline_key = 1; next }
deb822 {
    in_stanza = 1
    key = tolower($0)
    sub(/:.*/, "", key)
    value = $0
    sub(/^[^:]*:[ \t]*/, "", value)
    field[key] = value
    last = key
    next
}

# one-line: deb [options] uri suite component...
/^[ \t]*(deb|deb-src)[ \t]/ {
    line = $0
    sub(/#.*/, "", line)
    key = ""
    if (match(line, /\[[^]]*\]/)) {
        opts = substr(line, RSTART + 1, RLENGTH - 2)
        line = substr(line, 1, RSTART - 1) substr(line, RSTART + RLENGTH)
        n = split(opts, o, " ")
        for (i = 1; i <= n; i++)
            if (o[i] ~ /^signed-by=/)
                key = substr(o[i], length("signed-by=") + 1)
    }
    n = split(line, w, " ")
    components = ""
    for (i = 4; i <= n; i++)
        components = components (i > 4 ? " " : "") w[i]
    emit(w[2], w[3], components, key)
}

END {
    if (in_stanza)
        emit_stanza()
}
