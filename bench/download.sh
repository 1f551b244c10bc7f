#!/usr/bin/env bash
# Download benchmarks against nginx on 127.0.0.1: Melodex's engine (through
# "melodex --download") beside curl, aria2c -x4 -s4 and axel -n 4, in one run.
#   1. a 1 GiB file, unlimited: wall time, CPU time, peak memory, ratios to curl;
#   2. a 64 MiB file with every connection limited to 2 MB/s: throughput
#      against one connection (curl) and against aria2c and axel.
# Usage: bench/download.sh [path/to/melodex]   (sizes: BIG_MIB, LIMITED_MIB)
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
melodex="${1:-$top/build/bin/melodex}"
big_mib="${BIG_MIB:-1024}"
limited_mib="${LIMITED_MIB:-64}"
for tool in nginx curl aria2c axel; do
    command -v "$tool" > /dev/null || [ -x "/usr/sbin/$tool" ] || { echo "missing: $tool" >&2; exit 1; }
done

work="$(mktemp -d /var/tmp/melodex-bench.XXXXXX)"
nginx_pid=""
cleanup() {
    [ -n "$nginx_pid" ] && kill "$nginx_pid" 2> /dev/null && wait "$nginx_pid" 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
mkdir -p "$work/www/limited" "$work/nginx"
cat > "$work/nginx/nginx.conf" << CONF
daemon off; master_process off; worker_processes 1;
pid $work/nginx/nginx.pid; error_log stderr error;
events { worker_connections 256; }
http {
    access_log off; sendfile on; tcp_nopush on;
    client_body_temp_path $work/nginx/body; proxy_temp_path $work/nginx/proxy;
    fastcgi_temp_path $work/nginx/fcgi; uwsgi_temp_path $work/nginx/uwsgi; scgi_temp_path $work/nginx/scgi;
    server {
        listen 127.0.0.1:$port;
        root $work/www;
        location /limited/ { limit_rate 2m; }
    }
}
CONF
echo "making the test files ($big_mib MiB, $limited_mib MiB)"
head -c "$((big_mib * 1024 * 1024))" /dev/urandom > "$work/www/big.bin"
head -c "$((limited_mib * 1024 * 1024))" /dev/urandom > "$work/www/limited/small.bin"
/usr/sbin/nginx -p "$work/nginx" -e stderr -c "$work/nginx/nginx.conf" &
nginx_pid=$!
for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.1; done

# run NAME FILE COMMAND...: prints "NAME wall cpu peak_kib" and checks the file.
run() {
    local name="$1" file="$2"; shift 2
    local out="$work/out/$name"
    rm -rf "$out" "$work/data"; mkdir -p "$out" "$work/data"
    sync; echo 3 > /proc/sys/vm/drop_caches 2> /dev/null || true
    cat "$work/www/$file" > /dev/null  # the server reads from memory for every client alike
    local timing
    timing=$( { /usr/bin/time -f "%e %U %S %M" "$@" > /dev/null 2> "$work/err"; } 2>&1 | tail -1 ) || {
        echo "$name failed:" >&2; cat "$work/err" >&2; exit 1; }
    local got
    got=$(find "$out" -type f | head -1)
    if ! cmp -s "$got" "$work/www/$file"; then echo "$name: file differs" >&2; exit 1; fi
    read -r wall user sys peak <<< "$timing"
    echo "$name $wall $(awk "BEGIN { print $user + $sys }") $peak"
}

bench() {
    local file="$1" url="http://127.0.0.1:$port/$1"
    run melodex "$file" "$melodex" --data-dir "$work/data" --download "$url" --jobs 1 --save-dir "$work/out/melodex"
    run curl "$file" curl -s -o "$work/out/curl/f" "$url"
    run aria2c "$file" aria2c -q -x4 -s4 --file-allocation=none -d "$work/out/aria2c" -o f "$url"
    run axel "$file" axel -q -n 4 -o "$work/out/axel/f" "$url"
}

report() {
    local size_mib="$1"
    awk -v mib="$size_mib" '
        { name[NR]=$1; wall[$1]=$2; cpu[$1]=$3; peak[$1]=$4 }
        END {
            printf "%-8s %9s %9s %10s %11s %9s %9s\n", "tool", "wall s", "cpu s", "MiB/s", "peak KiB", "speed/curl", "cpu/curl"
            for (i = 1; i <= NR; i++) { n = name[i]
                printf "%-8s %9.2f %9.2f %10.1f %11d %9.2fx %8.2fx\n", n, wall[n], cpu[n], mib / wall[n], peak[n],
                       wall["curl"] / wall[n], (cpu["curl"] > 0 ? cpu[n] / cpu["curl"] : 0)
            }
        }'
}

echo "== $big_mib MiB from nginx, unlimited"
bench big.bin | report "$big_mib"
echo "== $limited_mib MiB from nginx, each connection limited to 2 MB/s"
bench limited/small.bin | report "$limited_mib"
