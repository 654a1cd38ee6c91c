# bash completion for fpreset: commands, each command's options, field keys
# for get, set, unset and field (from fpreset keys), and file names.
_fpreset() {
    local cur prev cmd
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    local commands="info import delete move copy paste keys get set unset show new diff check plot
        csv freqlist field twogen merge convert chain"
    if [ "$COMP_CWORD" -eq 1 ]; then
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
        return 0
    fi
    cmd=${COMP_WORDS[1]}
    local opts="--help --base-dir"
    case $cmd in
        info) opts="$opts --json" ;;
        import|paste) opts="$opts --at --force" ;;
        delete) opts="$opts --force" ;;
        move) opts="$opts --up --down --force" ;;
        keys) opts="$opts --json" ;;
        get) opts="$opts --child --children --own --json" ;;
        set) opts="$opts --children -o --output --force" ;;
        unset) opts="$opts --children --force" ;;
        show) opts="$opts --child --json" ;;
        new) opts="$opts --children --name --force" ;;
        diff|check) opts="$opts --json" ;;
        plot) opts="$opts -o --output --from --to" ;;
        csv|freqlist|field|twogen) opts="$opts -o --output --append" ;;
        merge) opts="$opts -o --output --var" ;;
        convert) opts="$opts -o --output --var --first-day" ;;
        chain) opts="$opts -o --output --var --first-day --prefs" ;;
    esac
    case $prev in
        --base-dir)
            COMPREPLY=($(compgen -d -- "$cur"))
            return 0 ;;
        --at|--child|--children|--first-day|--from|--to|--name|--var)
            return 0 ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$opts" -- "$cur"))
        return 0
    fi
    # The key after the file of get and unset, the pairs of set, the first word of field.
    local keyword=0
    case $cmd in
        get|unset) [ "$COMP_CWORD" -ge 3 ] && keyword=1 ;;
        set) [ "$COMP_CWORD" -ge 3 ] && keyword=2 ;;
        field) [ "$COMP_CWORD" -eq 2 ] && keyword=1 ;;
    esac
    if [ "$keyword" -ne 0 ]; then
        local keys
        keys=$("${COMP_WORDS[0]}" keys 2>/dev/null | awk '{print $1}')
        if [ "$keyword" -eq 2 ]; then
            compopt -o nospace 2>/dev/null
            COMPREPLY=($(compgen -W "$keys" -S = -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$keys" -- "$cur"))
        fi
        return 0
    fi
    COMPREPLY=($(compgen -f -- "$cur"))
    return 0
}
complete -F _fpreset fpreset
