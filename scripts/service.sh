# Sourced by the scripts that need the service stand-in: start_service BIN WORK
# starts it on loopback, sets $service_pid and $base (its base URL) once it
# listens, and fails when it does not come up. The caller stops it.
start_service() {
    local bin=$1 work=$2
    "$bin/parcelora-testservice" > "$work/service.out" 2> "$work/service.err" &
    service_pid=$!
    base=
    # The service prints its base URL once it listens.
    for _ in $(seq 1 300); do
        base=$(head -n 1 "$work/service.out" 2>/dev/null || true)
        [ -n "$base" ] && return 0
        if ! kill -0 "$service_pid" 2>/dev/null; then
            cat "$work/service.err" >&2
            return 1
        fi
        sleep 0.1
    done
    echo "the service did not start" >&2
    return 1
}

# isolate_session WORK: the program's home, data, config, runtime folder and
# registry root under WORK, so that a run leaves the user's own untouched.
isolate_session() {
    local work=$1
    export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
    export XDG_RUNTIME_DIR="$work/runtime" PARCELORA_REGISTRY_ROOT="$work/registry"
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$work/inbox"
    chmod 700 "$XDG_RUNTIME_DIR"
}

# service_settings: the settings that point every service URL at the
# stand-in ($base), one KEY=VALUE a line. The program appends "/collect" to
# ANALYTICSURL itself.
service_settings() {
    cat <<INI
APIURL=$base/api/v1/
PUSHURL=$base/push/v1/
UPDATEURL=$base/update/version.php
ANALYTICSURL=$base/analytics
PINGURL=$base/ping/
PARTNERURL=$base
INI
}

# write_config WORK: the program's config.ini under the isolated session,
# with the service settings and receiving into WORK/inbox; further lines of
# the [General] group come on standard input.
write_config() {
    local work=$1
    local config="$XDG_DATA_HOME/Tolquin/Parcelora/config"
    mkdir -p "$config"
    {
        printf '[General]\n'
        service_settings
        printf 'RECVPATH=%s\n' "$work/inbox"
        cat
    } > "$config/config.ini"
}
