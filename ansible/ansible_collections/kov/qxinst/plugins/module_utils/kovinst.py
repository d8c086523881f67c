# -*- coding: utf-8 -*-
"""Runs kovinst, the administrator's tool of an installed product tree, for
the modules of this collection.

A module makes one `Kovinst` from its AnsibleModule; `run` starts the tool
with `--json` and returns the object it printed, `fail` ends the task with
the tool's result code, its meaning and the library's messages. The tool is
always started from an argument list, never through a shell, and its
arguments are passed as given (no `~` or `$VAR` expansion).

What this relies on in the tool's JSON (every command): `result` (the
library's code, null when the operation did not start), `meaning`,
`messages`, `exit_status`, `error` on failure; and, when a later tool prints
it, `changed`, which then decides over `result`.
"""

from __future__ import (absolute_import, division, print_function)
__metaclass__ = type

import json
import os

# The options every module shares (doc fragment kov.qxinst.kovinst).
COMMON_ARGUMENT_SPEC = dict(
    executable=dict(type='path'),
    install_path=dict(type='str'),
    catalog_path=dict(type='str'),
    language=dict(type='str'),
)

# The tool's exit statuses.
EXIT_SUCCESS = 0
EXIT_USAGE = 2
EXIT_NEEDS_ACTION = 3

# The parts of a tree: the option `target` and the tool's arguments for it.
TARGETS = {'main': [], 'sdk': ['--sdk']}


def argument_spec(**own):
    """The module's own options beside the shared ones."""
    options = dict(COMMON_ARGUMENT_SPEC)
    options.update(own)
    return options


def succeeded(outcome):
    """Whether the tool did what was asked (exit 3: done, needs action)."""
    return outcome.get('exit_status') in (EXIT_SUCCESS, EXIT_NEEDS_ACTION)


def changed(outcome):
    """Whether a successful transaction changed (or, dry, would change) the
    tree: the tool's own `changed` when it prints one, else whether the
    library was called at all."""
    if 'changed' in outcome:
        return bool(outcome['changed'])
    return outcome.get('result') is not None


def part_of(status, target):
    """The `installation` or `sdk` object of a `status` outcome."""
    return status.get('installation' if target == 'main' else 'sdk') or {}


class Kovinst:
    """The tool for one module run: its path and the settings it gets."""

    def __init__(self, module):
        self.module = module
        params = module.params
        executable = params.get('executable')
        if executable is None:
            executable = module.get_bin_path('kovinst', required=True)
        elif not (os.path.isfile(executable) and os.access(executable, os.X_OK)):
            module.fail_json(msg='kovinst not found or not executable: %s' % executable)
        self.executable = executable
        self.install_path = params.get('install_path')
        self.language = params.get('language')
        self.environ = {}
        if params.get('catalog_path') is not None:
            self.environ['KOVMsgCatalogPath'] = params['catalog_path']
        if params.get('trusted_keys') is not None:
            self.environ['KOVTrustedKeys'] = params['trusted_keys']

    def argv(self, args, dry_run=False):
        argv = [self.executable, '--json', '--quiet']
        # One argument each, so that a value is never taken for an option.
        if self.install_path is not None:
            argv.append('--install-path=' + self.install_path)
        if self.language:
            argv.append('--lang=' + self.language)
        if dry_run:
            argv.append('--dry-run')
        return argv + list(args)

    def run(self, args, dry_run=False):
        """The JSON object the tool printed for `args`, with `cmd` (the
        argument list) and `stderr` added; the tool's exit code stands for
        `exit_status`. A run that printed no object fails the task."""
        argv = self.argv(args, dry_run)
        rc, stdout, stderr = self.module.run_command(
            argv, environ_update=self.environ, expand_user_and_vars=False)
        try:
            outcome = json.loads(stdout)
        except ValueError:
            outcome = None
        if not isinstance(outcome, dict):
            self.module.fail_json(
                msg='kovinst printed no JSON object (exit status %d): %s'
                    % (rc, stderr.strip() or stdout.strip()),
                rc=rc, cmd=argv, stdout=stdout, stderr=stderr)
        outcome['exit_status'] = rc
        outcome['cmd'] = argv
        outcome['stderr'] = stderr
        return outcome

    def fail(self, outcome, msg=None, **extra):
        """Ends the task as failed with what the tool said."""
        text = msg or outcome.get('error') or (
            'kovinst %s failed (exit status %d)'
            % (outcome.get('command', ''), outcome['exit_status']))
        self.module.fail_json(msg=text, **dict(report(outcome), **extra))

    def status(self):
        """The `status` object of the installation; no installation found
        (or one that cannot be read) fails the task."""
        outcome = self.run(['status'])
        if outcome['exit_status'] != EXIT_SUCCESS:
            self.fail(outcome)
        return outcome


# The options of the modules that install a payload.
PAYLOAD_ARGUMENT_SPEC = dict(
    payload=dict(type='path'),
    allow_unsigned=dict(type='bool', default=False),
    trusted_keys=dict(type='str'),
)

# The most of a manifest read to learn what it installs: its first three
# lines are short, and a hostile payload must not make the module read much.
MANIFEST_HEAD_BYTES = 4096


def payload_head(path):
    """What the payload in the folder `path` installs, from the first lines
    of its manifest: {'kind': 'sp' | 'hf', 'level': n, 'name': text,
    'target': 'main' | 'sdk'}. ValueError says why it is no payload; the
    tool checks the rest (signature, files, rules) when it installs."""
    manifest = os.path.join(path, 'payload.manifest')
    try:
        with open(manifest, 'rb') as stream:
            head = stream.read(MANIFEST_HEAD_BYTES)
    except (IOError, OSError) as error:
        raise ValueError('%s cannot be read: %s' % (manifest, error))
    lines = head.split(b'\n')
    if len(lines) < 4:
        raise ValueError('%s is no payload manifest: it has fewer than three lines' % manifest)
    try:
        magic, target, level = [line.decode('utf-8').split(' ') for line in lines[:3]]
    except UnicodeDecodeError:
        raise ValueError('%s is no payload manifest: it is not text' % manifest)
    if (magic not in (['KOVINS-PAYLOAD', '1'], ['KOVINS-PAYLOAD', '2']) or target[0] != 'target'
            or len(target) < 2 or target[1] not in ('main', 'sdk')
            or len(level) != 3 or level[0] not in ('sp', 'hf') or not level[1].isdigit()):
        raise ValueError('%s is no payload manifest of format 1 or 2' % manifest)
    return dict(kind=level[0], level=int(level[1]), name=level[2], target=target[1])


def payload_of(module, kind):
    """The head of the module's payload, which must be of `kind`; any other
    fails the task."""
    path = module.params['payload']
    if path is None:
        module.fail_json(msg='payload is required to install')
    try:
        head = payload_head(path)
    except ValueError as error:
        module.fail_json(msg=str(error), payload=path)
    if head['kind'] != kind:
        module.fail_json(msg='%s is a %s payload, not a %s one' % (
            path, KINDS[head['kind']], KINDS[kind]), payload=path)
    return head


KINDS = {'sp': 'service-pack', 'hf': 'hot-fix'}


def install_args(module, verb, target_args=()):
    """The tool's arguments to install the module's payload."""
    args = [verb, module.params['payload']] + list(target_args)
    if module.params['allow_unsigned']:
        args.append('--allow-unsigned')
    return args


def interrupted_of(status):
    """The interrupted transactions the status shows, the installation's
    and the SDK's."""
    found = []
    for part in ('installation', 'sdk'):
        record = (status.get(part) or {}).get('interrupted')
        if record and record not in found:
            found.append(record)
    return found


INSTALLS = ('install-sp', 'install-hotfix')
# The transaction that backs out each kind of interrupted install.
BACKED_OUT_BY = {'install-sp': 'rollback', 'install-hotfix': 'remove-hotfix'}


def in_progress_of(status):
    """The transactions the status shows at work (holding the lock), the
    installation's and the SDK's, each with its folder."""
    found = []
    for part in ('installation', 'sdk'):
        holder = (status.get(part) or {}).get('in_progress')
        if holder:
            found.append(dict(holder, folder=status[part].get('folder')))
    return found


def resuming(kovinst, status, operation):
    """Whether the tree holds an interrupted `operation` (a kovinst command)
    for the module to finish; an install's record is finished by the same
    install, whose run refuses another payload's, naming it, or backed out by
    the rollback (a service pack's) or the hot fix's removal. A transaction at
    work on the tree fails the task (it is not interrupted: run the task
    again once it is done). Another operation's record fails the task with
    the commands that finish it (and, for an install, back it out); a record
    that cannot be used fails it too, unless `operation` is an install, whose
    run itself refuses it."""
    for holder in in_progress_of(status):
        kovinst.module.fail_json(
            msg='a %s is in progress on %s (process %s, since %s): run the task again once it '
                'is done' % (holder.get('operation') or 'transaction', holder['folder'],
                             holder.get('pid'), holder.get('started')),
            in_progress=holder)
    for record in interrupted_of(status):
        if record.get('operation') == operation:
            return True
        if BACKED_OUT_BY.get(record.get('operation')) == operation:
            return True
        if record.get('operation') is None:
            if operation in INSTALLS:
                return True
            kovinst.module.fail_json(
                msg='an interrupted transaction left a record that cannot be used; '
                    'see kovinst status', interrupted=record)
        msg = 'an interrupted %s must be finished first: run `%s`' % (
            record['operation'], record.get('command'))
        if record.get('back_out'):
            msg += ', or back it out: run `%s`' % record['back_out']
        kovinst.module.fail_json(msg=msg, interrupted=record)
    return False


def report(outcome):
    """The keys of a task's result that come from the tool's outcome."""
    return dict(
        exit_status=outcome['exit_status'],
        cmd=outcome['cmd'],
        result=outcome.get('result'),
        meaning=outcome.get('meaning'),
        messages=outcome.get('messages', []),
        stderr=outcome.get('stderr', ''),
    )


def file_of(change, key):
    """The file that `key` of a change names: a name that is not UTF-8 comes
    quoted under `key` and as its bytes under `key`_bytes (each byte the
    character of its value), which name the file."""
    if key + '_bytes' in change:
        return os.fsdecode(change[key + '_bytes'].encode('latin-1'))
    return change[key]


def net_changes(changes, exists=os.path.lexists):
    """What the changes of a dry run do to each file, sorted by path: a list
    of {'path', 'change'} where change is `added`,
    `removed` or `changed`, and the path is the one the tool shows (a name
    that is not UTF-8 quoted). A file that is written and gone again by the
    end (a temporary file) is left out; `exists` says what is there now."""
    # Each path touched, mapped to what it holds at the end: None (nothing),
    # ('self',) (what it holds now), ('from', other) (what other holds now),
    # ('new',) (new content).
    state = {}
    existed = {}
    shown = {}

    def named(change, key):
        path = file_of(change, key)
        shown.setdefault(path, change[key])
        return path

    def now(path):
        if path not in state:
            existed[path] = exists(path)
            state[path] = ('self',) if existed[path] else None
        return state[path]

    for change in changes:
        op = change.get('op')
        if op == 'rename':
            source, target = named(change, 'from'), named(change, 'to')
            held = now(source)
            now(target)
            if held == ('self',):
                held = ('from', source)
            state[source] = None
            state[target] = held
        elif op in ('write', 'create-folder'):
            path = named(change, 'path')
            now(path)
            state[path] = ('new',)
        elif op == 'delete':
            path = named(change, 'path')
            now(path)
            state[path] = None
    result = []
    for path in sorted(state):
        before = existed[path]
        after = state[path]
        if after in (('self',), ('from', path)) and before:
            continue
        if after is None:
            if before:
                result.append({'path': shown[path], 'change': 'removed'})
        elif before:
            result.append({'path': shown[path], 'change': 'changed'})
        else:
            result.append({'path': shown[path], 'change': 'added'})
    return result


def diff_of(title, files, limit):
    """Ansible's diff for a list of net changes: one line a file, at most
    `limit` of them, then how many more there are."""
    lines = ['%s (%d %s):' % (title, len(files), 'file' if len(files) == 1 else 'files')]
    for entry in files[:limit]:
        lines.append('  %-8s %s' % (entry['change'], entry['path']))
    if len(files) > limit:
        lines.append('  ... and %d more' % (len(files) - limit))
    return {'prepared': '\n'.join(lines) + '\n'}


def run_transaction(kovinst, args, title, result, levels):
    """Runs the transaction `args` that the status found work for, and ends
    the task. In check mode it runs only as a dry run; in diff mode a dry run
    comes first to list the files (at most the option `diff_limit`, with
    their number) under `title`. `levels(outcome)` gives the keys that tell
    the levels before and after; `result` holds the module's other keys."""
    module = kovinst.module
    limit = module.params['diff_limit']
    if limit < 0:
        module.fail_json(msg='diff_limit must be 0 or more, not %d' % limit)
    diff = None
    if module.check_mode or module._diff:
        outcome = kovinst.run(args, dry_run=True)
        if succeeded(outcome):
            files = net_changes(outcome.get('changes', []))
            result.update(files=files[:limit], files_count=len(files))
            diff = diff_of(title, files, limit)
        if module.check_mode:
            _end(kovinst, outcome, diff, result, levels)
    _end(kovinst, kovinst.run(args), diff, result, levels)


def _end(kovinst, outcome, diff, result, levels):
    result.update(levels(outcome))
    if not succeeded(outcome):
        kovinst.fail(outcome, **result)
    if outcome['exit_status'] == EXIT_NEEDS_ACTION:
        kovinst.module.warn(outcome.get('meaning') or 'kovinst reports that something needs action')
    result.update(report(outcome))
    # A run that finished an interrupted transaction changed the tree, even
    # when its own last step found nothing more to do.
    result['changed'] = changed(outcome) or bool(result.get('resumed'))
    if diff is not None and result['changed']:
        result['diff'] = diff
    kovinst.module.exit_json(**result)
