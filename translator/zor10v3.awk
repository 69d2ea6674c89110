# Robot program translator.
#
#   gawk -f zor10v3.awk work.mak zor200.bsy L|H
#
# Run in the program directory.  Reads the child's program (Shift-JIS, CR LF),
# the system code (an object file) and the vocabulary in ZORLIB.MAK, and
# writes work.obj: the system code's records, one "#" line, then the step
# table as RETLW words.  On errors it writes error.log instead, one line per
# error ("  12:" and a short message), and exits with 1; a problem with its
# own files exits with 3.  Neither work.obj nor error.log survives from an
# earlier run.  Every listed line number fits the four characters the main
# window reads: a program is read up to line 9999 only.
#
# The build converts this file to Shift-JIS, so every Japanese string below
# is compared byte for byte with the child's text.  All text handling works on
# bytes; the script restarts itself under LC_ALL=C when the locale would make
# gawk count multi-byte characters.

BEGIN {
    if (!bytes_mode() && ENVIRON["ZOR10_BYTES"] == "")
        exit restart_in_c_locale()

    BINMODE = 3
    srcfile = ARGV[1]; sysfile = ARGV[2]; gear = toupper(ARGV[3])
    gsub(/[ \t\r]/, "", gear)
    ARGC = 1

    remove_file("work.obj")
    remove_file("error.log")

    init_chars()
    E_WORD = "わからないことばです"
    E_LABEL = "そのだんはありません"
    E_RANGE = "かずがはんいのそとです"
    E_BIG = "ぷろぐらむがおおきすぎます"
    E_FEW = "かずがたりません"
    E_HOLE = "かずをいれてください"
    E_TWICE = "おなじだんがふたつあります"
    E_START = "はじめのだんがありません"
    E_OUTSIDE = "だんのまえにはかけません"
    E_NOJUMP = "いくだんをかいてください"
    E_MANY = "かずがおおすぎます"
    E_COMMA = "かずのあいだに「、」をかいてください"
    E_ENDCOND = "おわりのだんにはじょうけんをかけません"
    E_LONG = "ぎょうがおおすぎます"
    LAST_LINE = 9999
    START_KEY = norm("はじめ")
    END_KEY = norm("おわり")
    NODAN = norm("のだん")
    DE = norm("で")

    if (gear != "L" && gear != "H")
        exit fail("ぎやは L か H です")
    if (!read_library("ZORLIB.MAK"))
        exit fail("ZORLIB.MAK がよめません")
    if (!read_system(sysfile))
        exit fail(sysfile " がよめません")
    if (!read_program(srcfile))
        exit fail(srcfile " がよめません")

    translate()
    if (nerr > 0) {
        write_errors()
        exit 1
    }
    write_object()
    exit 0
}

# ------------------------------------------------------------ environment

function bytes_mode() {
    # UTF-8, EUC and Shift-JIS locales all count one of these as one character.
    return length("\303\251") == 2 && length("\202\240") == 2
}

function restart_in_c_locale(   cmd, i, n, rc) {
    n = length(PROCINFO["argv"])
    cmd = "ZOR10_BYTES=1 LC_ALL=C"
    for (i = 0; i < n; i++)
        cmd = cmd " " shell_quote(PROCINFO["argv"][i])
    rc = system(cmd)
    # 126 and 127: the shell could not start gawk; above 255: killed by a signal (256 + its
    # number, which for SIGQUIT would be the "still running" code 259).
    if (rc >= 0 && rc < 126)
        return rc
    init_chars()
    return fail("LC_ALL=C でうごかしてください")
}

function shell_quote(s) {
    gsub(/'/, "'\\''", s)
    return "'" s "'"
}

function remove_file(name,   probe) {
    if (ENVIRON["COMSPEC"] != "" && ENVIRON["SHELL"] == "")
        system("del " name " 2>nul")
    else
        system("rm -f " name " 2>/dev/null")
    # Without a shell the file may still be there: leave it empty at least.
    if ((getline probe < name) >= 0) {
        close(name)
        printf "" > name
        close(name)
    }
}

function fail(message) {
    printf "%s\r\n", message > "error.log"
    close("error.log")
    return 3
}

# ------------------------------------------------------------- characters

function init_chars(   i, zd, fw) {
    for (i = 129; i <= 159; i++) LEAD[sprintf("%c", i)] = 1
    for (i = 224; i <= 252; i++) LEAD[sprintf("%c", i)] = 1
    zd = "０１２３４５６７８９"
    for (i = 0; i <= 9; i++) MAP[substr(zd, 2 * i + 1, 2)] = "" i
    # Marks are mapped onto ASCII below 0x40, which never occurs as the second
    # byte of a two-byte character, so index() on the mapped text is exact.
    MAP["、"] = ","; MAP["，"] = ","; MAP[","] = ","
    MAP["！"] = "!"; MAP["："] = ":"
    BLANK[" "] = 1; BLANK["\t"] = 1; BLANK["　"] = 1; BLANK["\r"] = 1
    # "Ｘ" is a mark of input patterns only; in a step name it is a letter.
    PMARK["Ｘ"] = 1; PMARK["ｘ"] = 1; PMARK["X"] = 1; PMARK["x"] = 1
}

# The text with digits, commas, "！" and "：" in one spelling each and its
# blanks removed, except that blanks between two digits leave one " ": "７ ７"
# is two numbers written without their comma, not 77.
function norm(s,   out, i, n, c, gap) {
    out = ""
    gap = 0
    n = length(s)
    for (i = 1; i <= n; i++) {
        c = substr(s, i, 1)
        if ((c in LEAD) && i < n) {
            c = substr(s, i, 2)
            i++
        }
        if (c in BLANK) { gap = 1; continue }
        if (c in MAP) c = MAP[c]
        if (gap && c ~ /^[0-9]$/ && out ~ /[0-9]$/) out = out " "
        gap = 0
        out = out c
    }
    return out
}

function starts_with(s, prefix) {
    return substr(s, 1, length(prefix)) == prefix
}

function ends_with(s, suffix) {
    return length(s) >= length(suffix) && substr(s, length(s) - length(suffix) + 1) == suffix
}

# Decimal digits to a number, or -1 when it is out of lo..hi.
function number_in(digits, lo, hi,   v) {
    sub(/^0+/, "", digits)
    if (digits == "") digits = "0"
    if (length(digits) > 4) return -1
    v = digits + 0
    return (v < lo || v > hi) ? -1 : v
}

# ------------------------------------------------------------------ input

function read_library(name,   line, f, n, key, k, i, parts, r) {
    nact = 0; ncond = 0
    while ((r = getline line < name) > 0) {
        sub(/\r$/, "", line)
        if (line == "" || starts_with(line, "；")) continue
        n = split(line, f, "\t")
        key = f[1]
        if (key == "ぎや") {
            split(f[3], parts, ",")
            for (i = 1; i <= 7; i++) DUTY[f[2], i] = parts[i] + 0
        } else if (key == "うごき") {
            k = ++nact
            AWORD[k] = norm(f[2]); AKIND[k] = "MOTOR"
            AWHEEL[k, 1] = f[3] + 0; AWHEEL[k, 2] = f[4] + 0
            ANUM[k] = (abs(f[3]) > abs(f[4])) ? abs(f[3]) : abs(f[4])
            for (i = 1; i <= ANUM[k]; i++) { ALO[k, i] = 1; AHI[k, i] = 7 }
        } else if (key == "こうどう") {
            k = ++nact
            AWORD[k] = norm(f[2]); AKIND[k] = f[3]; ANUM[k] = n - 3
            for (i = 1; i <= ANUM[k]; i++) {
                split(f[3 + i], parts, "-")
                ALO[k, i] = parts[1] + 0; AHI[k, i] = parts[2] + 0
            }
        } else if (key == "じょうけん") {
            k = ++ncond
            CWORD[k] = norm(f[2]); CKIND[k] = f[3]; CNUM[k] = n - 3
            if (n > 3) {
                split(f[4], parts, "-")
                CLO[k] = parts[1] + 0; CHI[k] = parts[2] + 0
            }
        }
    }
    close(name)
    return r == 0 && nact > 0 && ncond > 0 && ((gear, 7) in DUTY)
}

function abs(v) { v += 0; return v < 0 ? -v : v }

# The system code's records are copied as they are (an end record excepted).
# The table starts at the word where the last record ends, which is also
# where the main program's reader puts the end of the system code.
function read_system(name,   line, r, ll, aa) {
    nsys = 0; base = 0
    while ((r = getline line < name) > 0) {
        sub(/\r$/, "", line)
        if (substr(line, 1, 1) != ":" || substr(line, 8, 2) == "01") continue
        SYS[++nsys] = line
        ll = strtonum("0x" substr(line, 2, 2))
        aa = strtonum("0x" substr(line, 4, 4))
        base = int(aa / 2) + int(ll / 2)
    }
    close(name)
    return r == 0 && nsys > 0 && base > 0 && base < 1024
}

function read_program(name,   line, r) {
    nlines = 0
    while ((r = getline line < name) > 0) {
        sub(/\r$/, "", line)
        LINE[++nlines] = line
    }
    close(name)
    return r == 0
}

# -------------------------------------------------------------- translate

function error_at(lineno, message) {
    if (lineno < 0) return          # a probe, not a real error
    ELINE[++nerr] = lineno
    EMSG[nerr] = message
}

# A step label "：…のだん" without its colon; returns the step's key or "".
function label_key(text, lineno,   name, v) {
    gsub(/ /, "", text)             # a name is no list of numbers
    if (!ends_with(text, NODAN)) { error_at(lineno, E_WORD); return "" }
    name = substr(text, 1, length(text) - length(NODAN))
    if (name == "" || index(name, ":")) { error_at(lineno, E_WORD); return "" }
    if (index(name, "[[")) { error_at(lineno, E_HOLE); return "" }
    if (name ~ /^[0-9]+$/) {
        v = number_in(name, 1, 255)
        if (v < 0) { error_at(lineno, E_RANGE); return "" }
        return "" v
    }
    return name
}

function longest_word(body, words, count,   k, best) {
    best = 0
    for (k = 1; k <= count; k++)
        if (starts_with(body, words[k]) && (best == 0 || length(words[k]) > length(words[best])))
            best = k
    return best
}

# Records an error; returns "?", the mark of a line whose fault is listed.
function fault(lineno, message) {
    error_at(lineno, message)
    return "?"
}

# The numbers of a command into NUMS[1..want]: "" when they are right, else
# the error that says what is wrong with them.  Numbers are separated by
# commas; a blank between two digits separates them too, but wrongly.
function number_error(rest, want,   digits, n) {
    if (index(rest, "[[")) return E_HOLE
    if (rest !~ /^[0-9, ]*$/) return E_WORD
    digits = rest
    n = gsub(/[0-9]+/, "", digits)
    if (n > want) return E_MANY
    if (n < want) return E_FEW
    if (n > 0 && rest !~ /^[0-9]+([, ][0-9]+)*$/ || n == 0 && rest != "") return E_WORD
    if (index(rest, " ")) return E_COMMA
    split(rest, NUMS, ",")
    return ""
}

# The four marks of an input pattern, each "0", "1" or "*" (any digit passes
# for the range test), or "?" when the text holds anything else.
function pattern_marks(rest,   out, i, n, c) {
    out = ""
    n = length(rest)
    for (i = 1; i <= n; i++) {
        c = substr(rest, i, 1)
        if ((c in LEAD) && i < n) {
            c = substr(rest, i, 2)
            i++
        }
        if (c in PMARK) c = "*"
        else if (c == " ") continue
        else if (c !~ /^[0-9]$/) return "?"
        out = out c
    }
    return out
}

# Action line: returns its table bytes ("" for none), "!" when no action word
# matches, or "?" after an error.
function action_bytes(body, lineno,   k, e, n, i, v, out, w, d, mask) {
    k = longest_word(body, AWORD, nact)
    if (k == 0) return "!"
    e = number_error(substr(body, length(AWORD[k]) + 1), ANUM[k])
    if (e != "") return fault(lineno, e)
    n = ANUM[k]
    for (i = 1; i <= n; i++) {
        v = number_in(NUMS[i], ALO[k, i], AHI[k, i])
        if (v < 0) return fault(lineno, E_RANGE)
        NUMS[i] = v
    }
    if (AKIND[k] == "MOTOR") {
        out = "1"
        for (i = 1; i <= 2; i++) {
            w = AWHEEL[k, i]
            d = (w == 0) ? 0 : DUTY[gear, NUMS[abs(w)]]
            out = out " " (w < 0 ? d + 128 : d)
        }
        return out
    }
    if (AKIND[k] == "NONE") return ""
    if (AKIND[k] == "TCLEAR") return "2"
    if (AKIND[k] == "RCLEAR") return "3"
    if (AKIND[k] == "SENS") return "4 " (9 - NUMS[1])
    mask = 2 ^ (NUMS[1] + 2)
    if (lineno >= 0) OUTPUTS[mask] = 1
    if (AKIND[k] == "ON") return "5 " mask
    if (AKIND[k] == "OFF") return "6 " mask
    return "7 " mask " " (NUMS[2] + 1)
}

# Condition without its target: returns its table bytes, "!" when no
# condition word matches, or "?" after an error.
function condition_bytes(body, lineno,   neg, k, rest, op, v, i, c, e, marks, mask, value) {
    neg = 0
    if (starts_with(body, "!")) { neg = 128; body = substr(body, 2) }
    k = longest_word(body, CWORD, ncond)
    if (k == 0) return "!"
    rest = substr(body, length(CWORD[k]) + 1)
    if (ends_with(rest, DE)) rest = substr(rest, 1, length(rest) - length(DE))
    if (CKIND[k] == "INPUT") {
        if (index(rest, "[[")) return fault(lineno, E_HOLE)
        marks = pattern_marks(rest)
        if (marks == "?") return fault(lineno, E_WORD)
        if (length(marks) < 4) return fault(lineno, E_FEW)
        if (length(marks) > 4) return fault(lineno, E_MANY)
        mask = 0; value = 0
        for (i = 1; i <= 4; i++) {
            c = substr(marks, i, 1)
            if (c == "*") continue
            if (c != "0" && c != "1") return fault(lineno, E_RANGE)
            mask += 2 ^ (8 - i)
            if (c == "1") value += 2 ^ (8 - i)
        }
        return (7 + neg) " " mask " " value
    }
    op = (CKIND[k] == "FRONT") ? 1 : (CKIND[k] == "RIGHT") ? 2 : (CKIND[k] == "LEFT") ? 3 : \
         (CKIND[k] == "TIME") ? 4 : (CKIND[k] == "TOTAL") ? 5 : 6
    e = number_error(rest, CNUM[k])
    if (e != "") return fault(lineno, e)
    if (CNUM[k] == 0) return (op + neg) ""
    v = number_in(NUMS[1], CLO[k], CHI[k])
    if (v < 0) return fault(lineno, E_RANGE)
    return (op + neg) " " v
}

function count_bytes(s,   tmp) {
    return s == "" ? 0 : split(s, tmp, " ")
}

# Each faulty line is listed once, with the first of its faults in this
# order: its words, where it stands, whether it names a step to go to, its
# numbers, the step it names.  The readers return the words the line costs.

function read_label(lineno, text,   key) {
    key = label_key(text, lineno)
    if (key == "") { cur = -1; return 0 }
    if (key in STEP) error_at(lineno, E_TWICE)
    cur = ++nsteps
    STEP[key] = cur
    SKEY[cur] = key
    NA[cur] = 0; NC[cur] = 0
    return (key == END_KEY) ? 1 : 2
}

function read_condition(lineno, text,   p, body, target, b, key, c) {
    p = index(text, ":")
    body = substr(text, 1, p - 1)
    target = substr(text, p + 1)
    if (condition_bytes(body, -1) == "!") { error_at(lineno, E_WORD); return 0 }
    if (!placed(lineno, 1)) return 0
    if (target == "") { error_at(lineno, E_NOJUMP); return 0 }
    b = condition_bytes(body, lineno)
    if (b == "?") return 0
    key = label_key(target, lineno)
    if (key == "" || cur < 0) return 0
    c = ++NC[cur]
    COND[cur, c] = b; CTARGET[cur, c] = key; CLINE[cur, c] = lineno
    return count_bytes(b) + 2
}

# A condition without its target is a line that begins with a condition word
# and no action word, or a good condition that is no good action
# ("りもこん０で" begins with the action "りもこん０" too).
function read_action(lineno, body,   b, c) {
    b = action_bytes(body, -1)
    if (b == "!" || b == "?") {
        c = condition_bytes(body, -1)
        if (c != "!" && (b == "!" || c != "?")) {
            if (placed(lineno, 1)) error_at(lineno, E_NOJUMP)
            return 0
        }
        if (b == "!") { error_at(lineno, E_WORD); return 0 }
    }
    if (!placed(lineno, 0)) return 0
    b = action_bytes(body, lineno)
    if (b == "?" || cur < 0) return 0
    if (b != "") ACT[cur, ++NA[cur]] = b
    return count_bytes(b)
}

# Whether a line of this kind may stand where it is; lists it when it may not.
# Lines under a faulty step label are checked but not kept (cur < 0).
function placed(lineno, condition) {
    if (cur == 0) { error_at(lineno, E_OUTSIDE); return 0 }
    if (condition && cur > 0 && SKEY[cur] == END_KEY) { error_at(lineno, E_ENDCOND); return 0 }
    return 1
}

# Pass 1 reads every line into steps, actions and conditions and adds up the
# table's size line by line; pass 2 places the steps and resolves jumps.
function translate(   i, text, cost, used, room, s, off, c, b, t, bigseen) {
    nsteps = 0; cur = 0; used = 3; room = 1024 - base; bigseen = 0
    for (i = 1; i <= nlines; i++) {
        text = norm(LINE[i])
        if (text == "") continue
        if (i > LAST_LINE) { error_at(LAST_LINE, E_LONG); break }
        if (starts_with(text, ":")) cost = read_label(i, substr(text, 2))
        else if (index(text, ":")) cost = read_condition(i, text)
        else cost = read_action(i, text)
        used += cost
        if (used > room && !bigseen) { error_at(i, E_BIG); bigseen = 1 }
    }
    if (!(START_KEY in STEP)) error_at(1, E_START)
    for (s = 1; s <= nsteps; s++)
        for (c = 1; c <= NC[s]; c++)
            if (!(CTARGET[s, c] in STEP)) error_at(CLINE[s, c], E_LABEL)
    if (nerr > 0) return

    off = 3
    for (s = 1; s <= nsteps; s++) {
        ADDR[s] = base + off
        off += step_size(s)
    }
    nbytes = 0
    t = 240
    for (b in OUTPUTS) t -= b
    emit(t)
    emit_address(ADDR[STEP[START_KEY]])
    for (s = 1; s <= nsteps; s++) {
        for (c = 1; c <= NA[s]; c++) emit_list(ACT[s, c])
        if (SKEY[s] == END_KEY) { emit(8); continue }
        emit(0)
        for (c = 1; c <= NC[s]; c++) {
            emit_list(COND[s, c])
            emit_address(ADDR[STEP[CTARGET[s, c]]])
        }
        emit(0)
    }
}

function step_size(s,   c, n) {
    if (SKEY[s] == END_KEY) n = 1
    else {
        n = 2
        for (c = 1; c <= NC[s]; c++) n += count_bytes(COND[s, c]) + 2
    }
    for (c = 1; c <= NA[s]; c++) n += count_bytes(ACT[s, c])
    return n
}

function emit(v) { TABLE[nbytes++] = v }
function emit_address(a) { emit(int(a / 256)); emit(a % 256) }
function emit_list(s,   f, n, i) {
    n = split(s, f, " ")
    for (i = 1; i <= n; i++) emit(f[i] + 0)
}

# ----------------------------------------------------------------- output

function write_errors(   i, j, l, m) {
    # Insertion sort by line number; errors of one line keep their order.
    for (i = 2; i <= nerr; i++) {
        l = ELINE[i]; m = EMSG[i]
        for (j = i - 1; j >= 1 && ELINE[j] > l; j--) { ELINE[j + 1] = ELINE[j]; EMSG[j + 1] = EMSG[j] }
        ELINE[j + 1] = l; EMSG[j + 1] = m
    }
    for (i = 1; i <= nerr; i++)
        printf "%4d:%s\r\n", ELINE[i], EMSG[i] > "error.log"
    close("error.log")
}

function write_object(   i, first, n, addr, line, sum, k, w) {
    for (i = 1; i <= nsys; i++) printf "%s\r\n", SYS[i] > "work.obj"
    printf "#\r\n" > "work.obj"
    for (first = 0; first < nbytes; first += 8) {
        n = (nbytes - first < 8) ? nbytes - first : 8
        addr = 2 * (base + first)
        line = sprintf(":%02X%04X00", 2 * n, addr)
        sum = 2 * n + int(addr / 256) + addr % 256
        for (k = 0; k < n; k++) {
            w = TABLE[first + k]
            line = line sprintf("%02X34", w)
            sum += w + 52
        }
        line = line sprintf("%02X", (256 - sum % 256) % 256)
        printf "%s\r\n", line > "work.obj"
    }
    printf ":00000001FF\r\n" > "work.obj"
    close("work.obj")
}
