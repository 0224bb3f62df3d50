# Shared by soak.sh and stress_uci.sh (sourced, not run): the release program
# they play and the copy of the match tool they take chess.js and match.js
# from, both in build-soak/. Expects $repo and $jobs to be set.

# build_soak_program: a release build without assertions, build-soak/skelvorine.
build_soak_program() {
    cmake -S "$repo" -B "$repo/build-soak" -DCMAKE_BUILD_TYPE=Release \
        -DSKELVORINE_ASSERTIONS=OFF -DSKELVORINE_TESTS=OFF -DSKELVORINE_BENCH=OFF \
        -DSKELVORINE_WERROR=OFF -DSKELVORINE_SANITIZE= -DSKELVORINE_GTB_PREFIX= > /dev/null
    cmake --build "$repo/build-soak" -j "$jobs" --target skelvorine > /dev/null
}

# install_match_tool SOURCE: copies the match tool to build-soak/match and
# installs its node_modules there (its own folder may be read-only), unless
# an up-to-date copy is already there.
install_match_tool() {
    local source=$1 match=$repo/build-soak/match
    if cmp -s "$source/match.js" "$match/match.js" && [ -d "$match/node_modules/chess.js" ]; then
        return
    fi
    rm -rf "$match"
    mkdir -p "$repo/build-soak"
    cp -r "$source" "$match"
    chmod -R u+w "$match"
    (cd "$match" && npm ci --no-audit --no-fund --loglevel=error > /dev/null)
}
