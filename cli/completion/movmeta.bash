# bash completion for movmeta: options, the values some of them take, and
# file names (folders for -r).
_movmeta() {
    local cur prev
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    case $prev in
        -r|--recursive)
            COMPREPLY=($(compgen -d -- "$cur"))
            return ;;
        --files-from|--filter)
            COMPREPLY=($(compgen -f -- "$cur"))
            return ;;
        --file-id)
            COMPREPLY=($(compgen -W '1705 1724 1725' -- "$cur"))
            return ;;
        --fields)
            # Names after the last comma: the common ones.
            local done=${cur%,*} part=${cur##*,} names
            names='file status title artist album album_artist composer genre date comment copyright description
                   track duration creation_date modification_date movie_width movie_height
                   video_width video_height frame_rate audio_channels sample_rate handler_type'
            if [[ $cur == *,* ]]; then
                COMPREPLY=($(compgen -P "$done," -W "$names" -- "$part"))
            else
                COMPREPLY=($(compgen -W "$names" -- "$cur"))
            fi
            compopt -o nospace 2>/dev/null
            return ;;
        -j|--jobs|--buffer-kb|--max-bytes|--max-properties|--max-chars)
            return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-h --help --version --json --jsonl --csv --tsv --fields -j --jobs
            -q --quiet --files-from -0 --null -r --recursive --file-id --slice --trace --buffer-kb
            --max-bytes --max-properties --max-chars --filter --no-progress --no-extended --no-utf8-guess
            --raw-cells' -- "$cur"))
        return
    fi
    COMPREPLY=($(compgen -f -- "$cur"))
}
complete -o filenames -F _movmeta movmeta
