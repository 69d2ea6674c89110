# Sourced by install-test.sh and package-test.sh (POSIX sh); uses their $build, $source and fail.

is_elf() { [ "$(head -c 4 "$1" | od -An -c | tr -d ' ')" = "177ELF" ]; }

# No file under $1 names the build or source folder. A sanitizer build's programs name their
# sources by design (for the sanitizers' reports) and are never shipped: only their other files count.
no_build_paths() {
    for d in "$build" "$source"; do
        for f in $(grep -rlF -- "$d" "$1" || true); do
            if [ -n "${ZORVIK_SANITIZED:-}" ] && is_elf "$f"; then
                continue
            fi
            fail "$f names $d"
        done
    done
}
