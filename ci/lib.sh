# Shared by the ci/*.sh jobs (sourced, not run): installs Debian packages
# when they are missing, and prints a step line with the elapsed time.
ci_need() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    local stamp=/tmp/.movmeta-apt-updated
    if [ ! -e "$stamp" ]; then
        "${sudo_cmd[@]}" apt-get update -q
        touch "$stamp"
    fi
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}

ci_started=${ci_started:-$(date +%s)}
ci_step() { echo "--- $* ($(( $(date +%s) - ci_started ))s)"; }
