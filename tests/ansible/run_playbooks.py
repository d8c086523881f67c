"""Runs the playbooks of this folder with ansible-playbook against this
machine (connection local) on demo trees that kovinst writes, and checks what
they change: the trees are hashed around every run that must change nothing.

    run_playbooks.py KOVINST CATALOG_DIR COLLECTIONS_DIR

Exits 77, which CTest takes as skipped, when ansible-playbook is missing.
"""

import glob
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SKIPPED = 77


class Run:
    """One test run: the tools, a temporary folder and Ansible's settings."""

    def __init__(self, kovinst, catalog, collections, folder):
        self.kovinst = os.path.abspath(kovinst)
        self.catalog = os.path.abspath(catalog)
        self.collections = os.path.abspath(collections)
        self.folder = folder
        self.inventory = os.path.join(folder, 'inventory')
        with open(self.inventory, 'w') as inventory:
            # Another python3 may come first on the PATH.
            inventory.write('[design_workstations]\n'
                            'localhost ansible_connection=local '
                            'ansible_python_interpreter=/usr/bin/python3\n')
        home = os.path.join(folder, 'ansible-home')
        self.env = dict(os.environ)
        self.env.pop('KOVMsgCatalogPath', None)
        self.env.pop('KOVInstallPath', None)
        self.env.update(
            ANSIBLE_COLLECTIONS_PATH=self.collections,
            ANSIBLE_HOME=home,
            ANSIBLE_LOCAL_TEMP=os.path.join(home, 'tmp'),
            ANSIBLE_REMOTE_TMP=os.path.join(home, 'remote'),
            ANSIBLE_CONFIG=os.path.join(folder, 'no-ansible.cfg'),
            ANSIBLE_NOCOLOR='1',
            ANSIBLE_RETRY_FILES_ENABLED='0',
            ANSIBLE_FORCE_COLOR='0',
            PATH=os.path.dirname(self.kovinst) + os.pathsep + os.environ.get('PATH', ''))

    def demo(self, name):
        """A new demo tree; its installation path."""
        root = os.path.join(self.folder, name)
        subprocess.run([self.kovinst, 'demo', root], check=True, stdout=subprocess.DEVNULL)
        return os.path.join(root, 'Product', 'win')

    def playbook(self, name, path, *options):
        """Runs a playbook (of this folder's playbooks, or a path) on the tree
        of `path`; its output and exit status."""
        variables = json.dumps(dict(path=path, install_path=path, kovinst=self.kovinst,
                                    catalog=self.catalog))
        command = ['ansible-playbook', '-i', self.inventory, '-e', variables,
                   os.path.join(HERE, 'playbooks', name)] + list(options)
        done = subprocess.run(command, env=self.env, cwd=self.folder, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, universal_newlines=True)
        return done.stdout, done.returncode

    def kovinst_run(self, path, *args):
        """Runs kovinst on the tree of `path`; it must succeed."""
        subprocess.run([self.kovinst, '--quiet', '--install-path', path] + list(args), check=True,
                       stdout=subprocess.DEVNULL)

    def status(self, path):
        done = subprocess.run([self.kovinst, '--json', '--install-path', path, 'status'],
                              stdout=subprocess.PIPE, check=True, universal_newlines=True)
        return json.loads(done.stdout)


def tree_hash(root):
    """A digest of every entry under root: names, kinds, modes, contents."""
    digest = hashlib.sha256()
    for folder, folders, files in os.walk(root):
        folders.sort()
        for name in sorted(folders + files):
            path = os.path.join(folder, name)
            info = os.lstat(path)
            digest.update(('%s %o\n' % (os.path.relpath(path, root), info.st_mode)).encode())
            if os.path.islink(path):
                digest.update(os.readlink(path).encode())
            elif os.path.isfile(path):
                with open(path, 'rb') as content:
                    digest.update(content.read())
    return digest.hexdigest()


def recap(output):
    """The counts of the PLAY RECAP line of localhost."""
    match = re.search(r'^localhost\s*:\s*(.*)$', output, re.MULTILINE)
    if not match:
        raise AssertionError('no PLAY RECAP in:\n' + output)
    return dict((key, int(value)) for key, value in re.findall(r'(\w+)=(\d+)', match.group(1)))


def run_step(command, env, folder):
    """Runs a command that must succeed; its output."""
    done = subprocess.run(command, env=env, cwd=folder, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, universal_newlines=True)
    expect(done.returncode == 0, ' '.join(command) + ' failed', done.stdout)
    return done.stdout


def expect(condition, what, output=''):
    if not condition:
        raise AssertionError(what + ('\n' + output if output else ''))


def test_docs(run):
    """ansible-doc renders every module of the collection."""
    modules_dir = os.path.join(run.collections, 'ansible_collections', 'kov', 'qxinst',
                               'plugins', 'modules')
    names = sorted(name[:-3] for name in os.listdir(modules_dir) if name.endswith('.py'))
    expect(names, 'no module in ' + modules_dir)
    for name in names:
        output = run_step(['ansible-doc', '-t', 'module', 'kov.qxinst.' + name], run.env,
                          run.folder)
        for part in ('> KOV.QXINST.' + name.upper(), 'OPTIONS', 'EXAMPLES:', 'RETURN VALUES:'):
            expect(part in output, 'ansible-doc kov.qxinst.%s: no %r' % (name, part), output)
    # The examples, each module's as the tasks of a play, are playbook text.
    docs = json.loads(run_step(['ansible-doc', '--json'] + ['kov.qxinst.' + name for name in names],
                               run.env, run.folder))
    plays = ''.join('- hosts: localhost\n  gather_facts: false\n  tasks:\n' +
                    ''.join('    ' + line + '\n' for line in doc['examples'].splitlines())
                    for doc in docs.values())
    examples = os.path.join(run.folder, 'examples.yml')
    with open(examples, 'w') as out:
        out.write(plays)
    run_step(['ansible-playbook', '-i', run.inventory, '--syntax-check', examples], run.env,
             run.folder)
    # The options documented are the options taken: a module given an option
    # it does not know lists those it knows.
    for name, doc in docs.items():
        options = doc['doc']['options']
        args = ['%s=%s' % (option, details['choices'][0]) for option, details in options.items()
                if details.get('required')] + ['not_an_option=1']
        done = subprocess.run(['ansible', 'localhost', '-i', run.inventory, '-m', name,
                               '-a', ' '.join(args)], env=run.env, cwd=run.folder,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              universal_newlines=True)
        match = re.search(r'Supported parameters include: ([^.]*)\.', done.stdout)
        expect(match, name + ' took an unknown option', done.stdout)
        expect(set(match.group(1).split(', ')) == set(options),
               '%s: options %s, documented %s' % (name, match.group(1), sorted(options)))


def test_galaxy_install(run):
    """The collection builds into an archive that installs offline."""
    source = os.path.join(run.collections, 'ansible_collections', 'kov', 'qxinst')
    target = os.path.join(run.folder, 'installed')
    env = dict(run.env, ANSIBLE_COLLECTIONS_PATH=target)
    build = ['ansible-galaxy', 'collection', 'build', source, '--output-path', run.folder]
    run_step(build, env, run.folder)
    archives = glob.glob(os.path.join(run.folder, 'kov-qxinst-*.tar.gz'))
    expect(len(archives) == 1, 'ansible-galaxy built %s' % archives)
    run_step(['ansible-galaxy', 'collection', 'install', '--offline', '-p', target, archives[0]],
             env, run.folder)
    output = run_step(['ansible-doc', 'kov.qxinst.kovinst_servicepack'], env, run.folder)
    expect(os.path.join(target, 'ansible_collections', 'kov', 'qxinst') in output,
           'ansible-doc did not read the installed copy', output)


def test_issue_playbook(run):
    """The administrator's playbook: previewed, run, previewed, run again."""
    check_rollout(run, os.path.join(HERE, 'playbooks', 'issue.yml'), 'issue', 2)


def documented_playbook(run, title):
    """The playbook under the heading `title` of docs/ansible.md, as it stands
    there, written to a file of its own."""
    with open(os.path.join(HERE, '..', '..', 'docs', 'ansible.md')) as docs:
        text = docs.read()
    match = re.search(r'^## %s$.*?^```yaml\n(.*?)^```$' % re.escape(title), text, re.S | re.M)
    expect(match, 'no playbook under "%s" in docs/ansible.md' % title)
    playbook = os.path.join(run.folder, title.lower().replace(' ', '-').replace(',', '') + '.yml')
    with open(playbook, 'w') as out:
        out.write(match.group(1))
    return playbook


def test_documented_playbook(run):
    """The rolling rollback of docs/ansible.md."""
    check_rollout(run, documented_playbook(run, 'A rolling rollback'), 'rolling', 2)


def test_documented_install(run):
    """The install-then-verify playbook of docs/ansible.md with the demo's
    unsigned service pack 4: previewed (the install only), then installed,
    checked and committed."""
    check_rollout(run, documented_playbook(run, 'Install, then verify'), 'verify', 1,
                  [r'changed +{path}/bin/DesignCore\.dll'], prepare=commit_sp3,
                  done=lambda installation: installation['service_pack'] == dict(
                      level=4, last_level=3, pending=False),
                  extra=lambda path: ['-e', json.dumps(dict(
                      payload=os.path.join(os.path.dirname(os.path.dirname(path)), 'SP4'),
                      own_test_payload=True))],
                  real_changed=2)


ROLLOUT_DIFF = [r'removed +{path}/bin/DesignCoreExport\.dll', r'changed +{path}/control/PRESENT',
                r'removed +{path}/LevelHFX\.txt']


def check_rollout(run, playbook, name, changed, lines=ROLLOUT_DIFF, prepare=None,
                  done=lambda installation: (installation['service_pack']['level'] == 2 and
                                             installation['hot_fix'] is None),
                  extra=lambda path: [], real_changed=None):
    """Runs a playbook whose `changed` tasks change the tree (by default: roll
    back service pack 3 and remove the hot fix) in check and diff mode, for
    real, and both again; the tree must stay as it was in check mode and after
    the first run, the diff show `lines`, and the end `done`. `extra` gives
    more options of ansible-playbook; the real run changes `real_changed`
    tasks when they are more than check mode predicts (a task that depends
    on one before it)."""
    path = run.demo(name)
    if prepare:
        prepare(run, path)
    root = os.path.dirname(path)
    cases = [
        # options, tasks changed, tree unchanged, lines of the diff
        (['--check', '--diff'], changed, True, [line.format(path=path) for line in lines]),
        ([], changed if real_changed is None else real_changed, False, []),
        (['--check', '--diff'], 0, True, []),
        ([], 0, True, []),
    ]
    for options, expected, unchanged, lines in cases:
        before = tree_hash(root)
        output, status = run.playbook(playbook, path, *(options + extra(path)))
        what = '%s %s' % (os.path.basename(playbook), ' '.join(options))
        expect(status == 0, what + ' failed', output)
        counts = recap(output)
        expect(counts.get('changed') == expected and counts.get('failed') == 0,
               '%s: changed=%s, expected %d' % (what, counts.get('changed'), expected), output)
        expect((tree_hash(root) == before) == unchanged,
               what + (' changed the tree' if unchanged else ' left the tree as it was'), output)
        for line in lines:
            expect(re.search(line, output), '%s: no diff line %r' % (what, line), output)
    installation = run.status(path)['installation']
    expect(done(installation), 'after %s: %s' % (playbook, installation))


def test_install_playbook(run):
    """The demo's service pack 4 installed once service pack 3 is committed:
    previewed with its files, run, then found installed."""
    check_rollout(run, os.path.join(HERE, 'playbooks', 'install.yml'), 'install', 1,
                  [r'changed +{path}/bin/DesignCore\.dll', r'added +{path}/bin/DesignCore\.dll\.beforeSPK',
                   r'added +{path}/bin/DesignCoreCloud\.dll', r'added +{path}/control/DesignCore\.SP4'],
                  prepare=commit_sp3,
                  done=lambda installation: installation['service_pack'] == dict(
                      level=4, last_level=3, pending=True))


def test_install_new_folders(run):
    """A service pack that adds files in folders the tree does not have yet:
    check mode previews it with those files, and the real run makes them."""
    payload = []

    def prepare(run, path):
        commit_sp3(run, path)
        run.kovinst_run(path, 'remove-hotfix')
        new = os.path.join(run.folder, 'new-folders', 'win')
        shutil.copytree(path, new, symlinks=True)
        os.makedirs(os.path.join(new, 'plugins', 'deep'))
        for name in ('plugins/Render.dll', 'plugins/deep/x.dll'):
            with open(os.path.join(new, name), 'w') as file:
                file.write('added by service pack 4: %s\n' % name)
        payload.append(os.path.join(os.path.dirname(os.path.dirname(path)), 'SP4-folders'))
        run.kovinst_run(path, 'make-sp', '--from', path, '--to', new, '--level', '4', '--name',
                        'SP4', '--product', 'DesignCore', '--product', 'Drafting', payload[0])

    check_rollout(run, os.path.join(HERE, 'playbooks', 'install.yml'), 'new-folders', 1,
                  [r'added +{path}/plugins/Render\.dll', r'added +{path}/plugins/deep/x\.dll'],
                  prepare=prepare,
                  done=lambda installation: installation['service_pack'] == dict(
                      level=4, last_level=3, pending=True),
                  extra=lambda path: ['-e', json.dumps(dict(payload=payload[0]))])


def test_playbooks(run):
    """The playbooks that check their own results; each tree hashed when the
    playbook must change nothing."""
    cases = [
        # playbook, tree changed, prepare the tree
        ('modules.yml', True, None),
        ('checks.yml', False, None),
        ('failing.yml', False, break_tree),
        ('payloads.yml', True, commit_sp3),
        ('interrupted.yml', True, interrupt_rollback),
        ('interrupted-install.yml', True, interrupt_install),
    ]
    for name, changes, prepare in cases:
        path = run.demo(name)
        if prepare and prepare(run, path) is False:
            print('skip %s: the tree cannot be prepared here' % name)
            continue
        before = tree_hash(os.path.dirname(path))
        output, status = run.playbook(name, path)
        expect(status == 0, name + ' failed', output)
        if not changes:
            expect(tree_hash(os.path.dirname(path)) == before, name + ' changed the tree', output)


def commit_sp3(run, path):
    """Service pack 3 committed and the hot fix removed, so that the demo's
    service pack 4 installs."""
    run.kovinst_run(path, 'commit')
    run.kovinst_run(path, 'remove-hotfix')


def interrupt_rollback(run, path):
    """A rollback of service pack 3 that stopped half-way, its record kept: a
    backup it must rename is made immutable for the run. False where the file
    system (or the user) cannot make it so."""
    backup = os.path.join(path, 'bin', 'DesignCore.dll.beforeSPK')
    if subprocess.run(['chattr', '+i', backup], stderr=subprocess.DEVNULL).returncode != 0:
        return False
    try:
        done = subprocess.run([run.kovinst, '--json', '--quiet', '--install-path', path,
                               'rollback'], stdout=subprocess.PIPE, universal_newlines=True)
    finally:
        subprocess.run(['chattr', '-i', backup], check=True)
    expect(json.loads(done.stdout).get('result') == -13, 'the rollback did not stop', done.stdout)
    interrupted = run.status(path)['installation']['interrupted']
    expect(interrupted and interrupted['operation'] == 'rollback', 'status: %s' % interrupted)


def interrupt_install(run, path):
    """An install of the demo's service pack 4 (once service pack 3 is
    committed and the hot fix removed) that stopped half-way, its record
    kept: a file it replaces is made immutable for the run. False where the
    file system (or the user) cannot make it so."""
    commit_sp3(run, path)
    target = os.path.join(path, 'templates', 'A4.dwt')
    if subprocess.run(['chattr', '+i', target], stderr=subprocess.DEVNULL).returncode != 0:
        return False
    try:
        done = subprocess.run([run.kovinst, '--json', '--quiet', '--install-path', path,
                               'install-sp', '--allow-unsigned',
                               os.path.join(os.path.dirname(os.path.dirname(path)), 'SP4')],
                              stdout=subprocess.PIPE, universal_newlines=True)
    finally:
        subprocess.run(['chattr', '-i', target], check=True)
    expect(json.loads(done.stdout).get('result') == -13, 'the install did not stop', done.stdout)
    interrupted = run.status(path)['installation']['interrupted']
    expect(interrupted and interrupted['operation'] == 'install-sp', 'status: %s' % interrupted)


def test_backed_out_install(run):
    """An install of service pack 4 stopped half-way, its payload deleted
    since: backed out by `state: rolled_back` (after its preview, which
    changes nothing), the tree is as before the install, modes and all."""
    path = run.demo('backout')
    commit_sp3(run, path)
    root = os.path.dirname(path)
    before = tree_hash(root)
    if interrupt_install(run, path) is False:
        print('skip the back-out: the tree cannot be prepared here')
        return
    shutil.rmtree(os.path.join(os.path.dirname(root), 'SP4'))
    output, status = run.playbook('interrupted-backout.yml', path)
    expect(status == 0, 'interrupted-backout.yml failed', output)
    expect(tree_hash(root) == before, 'the back-out did not give the tree back', output)


def break_tree(run, path):
    """A control list of the pending service pack gone, and no SDK."""
    for name in ('Drafting.SP3', 'Drafting.SP3.toc'):
        os.remove(os.path.join(path, 'control', name))
    shutil.rmtree(os.path.join(os.path.dirname(path), 'ZEB2'))


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    missing = [tool for tool in ('ansible-playbook', 'ansible-doc', 'ansible-galaxy') if not shutil.which(tool)]
    if missing:
        print('SKIPPED: %s not found (Debian: apt-get install ansible-core)' % ', '.join(missing))
        return SKIPPED
    failures = 0
    with tempfile.TemporaryDirectory(prefix='kov-ansible-') as folder:
        run = Run(argv[1], argv[2], argv[3], folder)
        for test in (test_docs, test_galaxy_install, test_issue_playbook, test_documented_playbook,
                     test_install_playbook, test_install_new_folders, test_documented_install,
                     test_playbooks, test_backed_out_install):
            try:
                test(run)
                print('ok   ' + test.__name__)
            except AssertionError as failure:
                failures += 1
                print('FAIL %s: %s' % (test.__name__, failure))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
