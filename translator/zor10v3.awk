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
# earlier run.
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
    MAP["Ｘ"] = "*"; MAP["ｘ"] = "*"; MAP["X"] = "*"; MAP["x"] = "*"
    MAP["、"] = ","; MAP["，"] = ","; MAP[","] = ","
    MAP["！"] = "!"; MAP["："] = ":"
    MAP[" "] = ""; MAP["\t"] = ""; MAP["　"] = ""; MAP["\r"] = ""
}

# The text with blanks removed and digits, "Ｘ", commas, "！" and "：" in
# one spelling each; every other character is kept as it is.
function norm(s,   out, i, n, c) {
    out = ""
    n = length(s)
    for (i = 1; i <= n; i++) {
        c = substr(s, i, 1)
        if ((c in LEAD) && i < n) {
            c = substr(s, i, 2)
            i++
        }
        out = out ((c in MAP) ? MAP[c] : c)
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

# Splits "3,7" into NUMS[]; returns the count, or -1 when it is not a list of numbers.
function split_numbers(rest,   n, i) {
    if (rest == "") return 0
    if (rest !~ /^[0-9]+(,[0-9]+)*$/) return -1
    n = split(rest, NUMS, ",")
    return n
}

# Bad arguments: a placeholder left unfilled, too few numbers or not numbers at all.
function argument_error(rest, got, want) {
    if (index(rest, "[[")) return E_HOLE
    if (got >= 0 && got < want) return E_FEW
    return E_WORD
}

# Action line: returns its table bytes ("" for none), or sets an error and returns "!".
function action_bytes(body, lineno,   k, rest, n, i, v, out, w, d, mask) {
    k = longest_word(body, AWORD, nact)
    if (k == 0) return "!"
    rest = substr(body, length(AWORD[k]) + 1)
    n = split_numbers(rest)
    if (n != ANUM[k]) { error_at(lineno, argument_error(rest, n, ANUM[k])); return "" }
    for (i = 1; i <= n; i++) {
        v = number_in(NUMS[i], ALO[k, i], AHI[k, i])
        if (v < 0) { error_at(lineno, E_RANGE); return "" }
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
    OUTPUTS[mask] = 1
    if (AKIND[k] == "ON") return "5 " mask
    if (AKIND[k] == "OFF") return "6 " mask
    return "7 " mask " " (NUMS[2] + 1)
}

# Condition without its target: returns its table bytes, "!" when no
# condition word matches, or "" after an error.
function condition_bytes(body, lineno,   neg, k, rest, op, v, i, c, mask, value) {
    neg = 0
    if (starts_with(body, "!")) { neg = 128; body = substr(body, 2) }
    k = longest_word(body, CWORD, ncond)
    if (k == 0) return "!"
    rest = substr(body, length(CWORD[k]) + 1)
    if (ends_with(rest, DE)) rest = substr(rest, 1, length(rest) - length(DE))
    if (CKIND[k] == "INPUT") {
        if (rest !~ /^[0-9*][0-9*][0-9*][0-9*]$/) {
            error_at(lineno, argument_error(rest, split_numbers(rest), 1)); return ""
        }
        mask = 0; value = 0
        for (i = 1; i <= 4; i++) {
            c = substr(rest, i, 1)
            if (c == "*") continue
            if (c != "0" && c != "1") { error_at(lineno, E_RANGE); return "" }
            mask += 2 ^ (8 - i)
            if (c == "1") value += 2 ^ (8 - i)
        }
        return (7 + neg) " " mask " " value
    }
    op = (CKIND[k] == "FRONT") ? 1 : (CKIND[k] == "RIGHT") ? 2 : (CKIND[k] == "LEFT") ? 3 : \
         (CKIND[k] == "TIME") ? 4 : (CKIND[k] == "TOTAL") ? 5 : 6
    if (CNUM[k] == 0) {
        if (rest != "") { error_at(lineno, E_WORD); return "" }
        return (op + neg) ""
    }
    if (split_numbers(rest) != 1) { error_at(lineno, argument_error(rest, split_numbers(rest), 1)); return "" }
    v = number_in(rest, CLO[k], CHI[k])
    if (v < 0) { error_at(lineno, E_RANGE); return "" }
    return (op + neg) " " v
}

function count_bytes(s,   tmp) {
    return s == "" ? 0 : split(s, tmp, " ")
}

# Pass 1 reads every line into steps, actions and conditions and adds up the
# table's size line by line; pass 2 places the steps and resolves jumps.
function translate(   i, text, body, key, p, b, cost, used, room, s, off, c, t, bigseen) {
    nsteps = 0; cur = 0; used = 3; room = 1024 - base; bigseen = 0
    for (i = 1; i <= nlines; i++) {
        text = norm(LINE[i])
        cost = 0
        if (text == "") continue
        if (starts_with(text, ":")) {
            key = label_key(substr(text, 2), i)
            if (key == "") { cur = -1; continue }
            if (key in STEP) error_at(i, E_TWICE)
            cur = ++nsteps
            STEP[key] = cur
            SKEY[cur] = key
            NA[cur] = 0; NC[cur] = 0
            cost = (key == END_KEY) ? 1 : 2
        } else {
            p = index(text, ":")
            body = p ? substr(text, 1, p - 1) : text
            if (p) {
                b = condition_bytes(body, i)
                if (b == "!") { error_at(i, E_WORD); continue }
                key = label_key(substr(text, p + 1), i)
                if (b == "" || key == "") continue
                if (cur == 0) { error_at(i, E_OUTSIDE); continue }
                if (cur < 0 || SKEY[cur] == END_KEY) continue
                c = ++NC[cur]
                COND[cur, c] = b; CTARGET[cur, c] = key; CLINE[cur, c] = i
                cost = count_bytes(b) + 2
            } else {
                b = action_bytes(body, i)
                if (b == "!") {
                    if (condition_bytes(body, -1) != "!") error_at(i, E_NOJUMP)
                    else error_at(i, E_WORD)
                    continue
                }
                if (cur == 0) { error_at(i, E_OUTSIDE); continue }
                if (cur < 0) continue
                if (b != "") ACT[cur, ++NA[cur]] = b
                cost = count_bytes(b)
            }
        }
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
