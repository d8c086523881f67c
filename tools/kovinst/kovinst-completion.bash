# bash completion for kovinst: commands, options, the values of --selector
# and --jobs, and folders or files where an option or a command takes a path.
# Installed as share/bash-completion/completions/kovinst.

_kovinst() {
  local cur prev words cword
  _init_completion || return

  local globals="--install-path --json --lang --log --dry-run --jobs --lock-timeout --quiet -q --verbose -v --help -h --version"
  local commands="status products configs commit rollback remove-hotfix install-sp install-hotfix check message demo make-sp make-hotfix verify-payload"

  case $prev in
    --install-path | demo | verify-payload | --from | --to)
      _filedir -d
      return
      ;;
    --log | --sign)
      _filedir
      return
      ;;
    --lang)
      COMPREPLY=($(compgen -W "en fr" -- "$cur"))
      return
      ;;
    --selector)
      COMPREPLY=($(compgen -W "10 15 20" -- "$cur"))
      return
      ;;
    --jobs)
      COMPREPLY=($(compgen -W "auto 1 2 4 8" -- "$cur"))
      return
      ;;
    --lock-timeout)
      COMPREPLY=($(compgen -W "0 10 60 600" -- "$cur"))
      return
      ;;
    --default | --level | --name | --product | --new-product | --new-config | --map)
      return
      ;;
  esac

  # The command typed so far: the first word that is no option or an
  # option's value, and for check its second word.
  local command="" sub="" i word
  for ((i = 1; i < cword; i++)); do
    word=${words[i]}
    case $word in
      --install-path | --lang | --log | --jobs | --lock-timeout | --selector | --default | --from | --to | --level | --name | \
        --product | --new-product | --new-config | --map | --sign)
        ((i++))
        ;;
      -*) ;;
      *)
        if [[ -z $command ]]; then
          command=$word
        elif [[ $command == check && -z $sub ]]; then
          sub=$word
        fi
        ;;
    esac
  done

  local own=""
  case $command in
    products | configs) own="--sdk" ;;
    commit | rollback) own="--sdk --selector" ;;
    install-sp) own="--sdk --allow-unsigned" ;;
    install-hotfix) own="--allow-unsigned" ;;
    message) own="--default" ;;
    make-sp) own="--from --to --level --name --product --new-product --new-config --map --sdk --sign" ;;
    make-hotfix) own="--from --to --level --name --product --map --sdk --sign" ;;
    check)
      case $sub in
        "")
          [[ $cur != -* ]] && COMPREPLY=($(compgen -W "integrity files prereq sdk catalog" -- "$cur"))
          [[ $cur == -* ]] && COMPREPLY=($(compgen -W "$globals" -- "$cur"))
          return
          ;;
        integrity | files) own="--sdk" ;;
        prereq) own="--ddraw-required" ;;
        catalog)
          if [[ $cur != -* ]]; then
            _filedir msg
            return
          fi
          ;;
      esac
      ;;
    "")
      if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$globals" -- "$cur"))
      else
        COMPREPLY=($(compgen -W "$commands" -- "$cur"))
      fi
      return
      ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$own $globals" -- "$cur"))
  fi
} && complete -F _kovinst kovinst
