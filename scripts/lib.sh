# Sourced by the other scripts: the number of build jobs and the stage messages.

# Every processor by default; ZELVO_JOBS=N sets fewer (or more), for the build and the tests.
build_jobs() {
  local jobs=${ZELVO_JOBS:-$(nproc)}
  if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
    echo "zelvo: ZELVO_JOBS must be a positive number of jobs, not '$jobs'" >&2
    exit 2
  fi
  echo "$jobs"
}

# What the script is doing now, on stderr: a GUI that starts scripts/run.sh reads stdout as the
# engine's UCI output, and shows stderr (if at all) in its log.
say() { echo "zelvo: $*" >&2; }
