# Sourced, not run, by the scripts that install packages (setup.sh, soak.sh).

# as_root COMMAND...: runs the command as root: as it is when this is root,
# else through sudo; without sudo the calling script stops with a word why.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        local caller=${0##*/}
        echo "${caller%.sh}: '$*' needs root; run this script as root" >&2
        exit 1
    fi
}
