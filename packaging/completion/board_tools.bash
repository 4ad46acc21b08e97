# Bash completion for boardctl and romflash (romflash64): commands, options,
# option values (folders, files, items), boardctl's item names and ids and the
# simulated board's devices, romflash's files. Commands and options come from
# the completed program's own --help, items and devices from its
# `--json list --all` and `--json board`, run at completion time with the
# options on the line that choose the board and plug-in. Needs no
# bash-completion helpers; installed under each command's name so that
# bash-completion loads it on first use.

# "OPTION KIND" for each option of `PROGRAM [COMMAND] --help`: KIND is the
# value's name (DIR, FILE, ID, ...) or empty for a flag.
_board_tools_options()
{
    "$@" --help 2>/dev/null |
        sed -n -E 's/^  (-[a-zA-Z],)?(--[a-zA-Z0-9][-a-zA-Z0-9]*)( ([A-Z][A-Z_]*))?( |$).*/\2 \4/p'
}

# The commands under "Subcommands:" of `PROGRAM --help`.
_board_tools_commands()
{
    "$@" --help 2>/dev/null | sed -n '/^Subcommands:/,/^$/ s/^  \([a-z][-a-z0-9]*\) .*/\1/p'
}

# The JSON strings of the fields FIELD... of the objects one level into a
# top-level list of `PROGRAM ARGS...` (the items of list, the devices of
# board), unescaped: `_board_tools_json_fields "id|name" boardctl --json list`.
_board_tools_json_fields()
{
    local fields=$1
    shift
    "$@" 2>/dev/null | sed -n -E "s/^      \"($fields)\": \"(.*)\",?\$/\\2/p" | sed -E 's/\\(["\\/])/\1/g'
}

# COMPREPLY: the names of PROGRAM's items that begin with CUR, and their ids
# once something is typed; BOARD_OPTION... choose the board and plug-in.
_board_tools_items()
{
    local program=$1 cur=$2 fields=name
    shift 2
    [[ -n $cur ]] && fields="id|name"
    _board_tools_reply "$cur" < <(_board_tools_json_fields "$fields" "$program" "$@" --json list --all)
}

# A word as typed, without its quotes and backslashes, ~/ expanded: an
# option's value as the program will get it.
_board_tools_dequote()
{
    local word=$1
    case $word in
    \'*) word=${word#\'} word=${word%\'} ;;
    \"*) word=${word#\"} word=${word%\"} ;;
    *) word=$(printf '%s' "$word" | sed -E 's/\\(.)/\1/g') ;;
    esac
    [[ $word == \~/* ]] && word=$HOME/${word#\~/}
    printf '%s' "$word"
}

# COMPREPLY from the lines of standard input that begin with the word being
# completed (case-insensitively when none does), each once (two items may
# share a name), quoted for the line: as they are after an opening quote,
# shell-escaped otherwise.
_board_tools_reply()
{
    local cur=$1 typed quote="" line
    case $cur in
    \'* | \"*) quote=${cur:0:1} typed=${cur:1} ;;
    *) typed=$(printf '%s' "$cur" | sed -E 's/\\(.)/\1/g') ;;
    esac
    local -a exact=() folded=()
    local -A seen=()
    while IFS= read -r line; do
        [[ -n $line && -z ${seen[$line]:-} ]] || continue
        seen[$line]=1
        if [[ $line == "$typed"* ]]; then
            exact+=("$line")
        elif [[ ${line,,} == "${typed,,}"* ]]; then
            folded+=("$line")
        fi
    done
    ((${#exact[@]} > 0)) || exact=("${folded[@]}")
    COMPREPLY=()
    for line in "${exact[@]}"; do
        if [[ -n $quote ]]; then
            COMPREPLY+=("$line")
        else
            COMPREPLY+=("$(printf '%q' "$line")")
        fi
    done
}

_board_tools()
{
    local program=${COMP_WORDS[0]}
    [[ $program == \~/* ]] && program=$HOME/${program#\~/}
    local tool=${program##*/}
    tool=${tool%64}
    local cword=$COMP_CWORD cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]:-}
    # --option=value reaches us as "--option" "=" "value".
    if [[ $cur == = ]]; then
        cur=""
    elif [[ $prev == = ]]; then
        prev=${COMP_WORDS[cword-2]:-}
    fi
    COMPREPLY=()

    local -A kinds=()
    local option kind
    while read -r option kind; do kinds[$option]=$kind; done < <(_board_tools_options "$program")

    # The command, how many of its arguments precede the word, and the
    # options that choose the board and plug-in (passed on to list and board;
    # never --machine: completing a word reads the simulated board's items,
    # not the real machine).
    local command="" positional=0 word value i
    local -a board=()
    for ((i = 1; i < cword; i++)); do
        word=${COMP_WORDS[i]}
        value=""
        if [[ $word == --* && ${COMP_WORDS[i+1]:-} == = ]]; then
            value=${COMP_WORDS[i+2]:-}
            ((i += 2))
        elif [[ $word == -* ]]; then
            [[ -n ${kinds[$word]:-} ]] || continue
            value=${COMP_WORDS[i+1]:-}
            ((i += 1))
        elif [[ -z $command ]]; then
            command=$word
            while read -r option kind; do kinds[$option]=$kind; done < <(_board_tools_options "$program" "$command")
            continue
        else
            ((positional += 1))
            continue
        fi
        ((i < cword)) || break
        case $word in
        --board | --state | --lib-dir | --module) board+=("$word" "$(_board_tools_dequote "$value")") ;;
        esac
    done

    # An option's value.
    if [[ $prev == -* && -n ${kinds[$prev]:-} ]]; then
        case ${kinds[$prev]} in
        DIR) mapfile -t COMPREPLY < <(compgen -d -- "$cur") ;;
        FILE) mapfile -t COMPREPLY < <(compgen -f -- "$cur") ;;
        MACHINE)
            mapfile -t COMPREPLY < <(compgen -W "simulated real" -- "$cur")
            return 0
            ;;
        ITEM)
            _board_tools_items "$program" "$cur" "${board[@]}"
            return 0
            ;;
        *) return 0 ;;
        esac
        compopt -o filenames 2>/dev/null
        return 0
    fi

    if [[ $cur == -* ]]; then
        _board_tools_reply "$cur" < <(_board_tools_options "$program" ${command:+"$command"} | cut -d' ' -f1 | sort -u)
        return 0
    fi
    if [[ -z $command ]]; then
        _board_tools_reply "$cur" < <(_board_tools_commands "$program")
        return 0
    fi

    case $tool:$command in
    boardctl:get | boardctl:set | boardctl:describe)
        ((positional == 0)) || return 0
        ;&
    boardctl:watch | boardctl:restore)
        _board_tools_items "$program" "$cur" "${board[@]}"
        ;;
    boardctl:board)
        ((positional == 0)) || return 0
        _board_tools_reply "$cur" < <(_board_tools_json_fields name "$program" "${board[@]}" --json board)
        ;;
    romflash:*)
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        compopt -o filenames 2>/dev/null
        ;;
    esac
    return 0
}

complete -F _board_tools boardctl romflash romflash64
