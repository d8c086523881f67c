#!/usr/bin/python
# -*- coding: utf-8 -*-

from __future__ import (absolute_import, division, print_function)
__metaclass__ = type

DOCUMENTATION = r'''
---
module: kovinst_servicepack
short_description: Install, commit or roll back the service pack of an installed product tree
description:
  - Makes the pending service pack of the installation (or of the SDK beside it) permanent, or
    undoes it, with C(kovinst commit) or C(kovinst rollback).
  - Idempotent. The module first reads C(kovinst status --json); when no service pack is pending
    for the target there is nothing to do and the task reports C(changed=false). Because a
    committed and a rolled-back service pack look alike once nothing is pending, the levels before
    and after are returned, so that a playbook can tell which happened.
  - In check mode the transaction runs as C(kovinst --dry-run), which changes nothing on the host,
    and the task reports whether the real run would change the tree, or fails as the real run would.
  - In diff mode the files the transaction changes (as its dry run finds them) are listed, at most
    O(diff_limit) of them, with their number.
  - A transaction that fails fails the task, with the library's result code, its meaning and its
    messages.
  - C(state=installed) installs the service-pack payload in the folder O(payload) with
    C(kovinst install-sp), which leaves it pending (commit or roll it back afterwards). The payload
    counts as installed, and the task reports C(changed=false), when C(kovinst) finds it pending or
    installed at the current level from a payload of the same manifest (its SHA-256), and changes
    nothing. Another payload of that level is refused (the task fails), as is any level not above
    the current one.
  - A refused payload (not signed without O(allow_unsigned), a bad signature, a delivered file that
    does not match, a payload for another installation or level) fails the task with the result
    code (C(-20) to C(-29), C(-40) while a hot fix is installed, C(-41) when a link inside the tree
    leads a delivered path into a control folder or to another delivered file), its meaning and the
    library's messages.
  - An interrupted transaction of the operation the task runs (shown by C(kovinst status)) is
    finished, and the task reports C(changed=true) and C(resumed=true); an interrupted install of
    the same payload is finished by C(state=installed), and backed out by C(state=rolled_back)
    (C(kovinst rollback)). One of another operation fails the task, naming the commands that finish
    it and back it out.
  - A transaction at work on the tree (C(in_progress) in C(kovinst status)) is no interruption; the
    task fails, changing nothing, and is run again once that one is done.
  - Parallel jobs are not an option of this version.
version_added: 1.0.0
author:
  - QXINSTDATA maintainers
extends_documentation_fragment:
  - kov.qxinst.kovinst
  - kov.qxinst.payload
  - ansible.builtin.action_common_attributes
options:
  state:
    description:
      - C(committed) makes the pending service pack permanent (its backups and its list are deleted).
      - C(rolled_back) undoes it (the replaced files are put back, the files it added are deleted),
        then checks the integrity of the tree.
      - C(installed) installs the service pack of O(payload) (it is then pending).
    type: str
    required: true
    choices: [committed, rolled_back, installed]
  target:
    description:
      - C(main) is the installation; C(sdk) is the SDK beside it (selector 20, which also handles
        the SDK's service-pack log). An C(sdk) target without an SDK fails the task.
    type: str
    default: main
    choices: [main, sdk]
  diff_limit:
    description:
      - The most files listed in diff mode and in the result's C(files).
    type: int
    default: 100
  payload:
    description:
      - With C(state=installed), the folder of the payload (its C(payload.manifest), C(payload.sig)
        and C(files/)) on the managed host.
    type: path
attributes:
  check_mode:
    support: full
  diff_mode:
    support: full
  platform:
    platforms: posix
seealso:
  - module: kov.qxinst.kovinst_facts
  - module: kov.qxinst.kovinst_hotfix
'''

EXAMPLES = r'''
- name: Roll back the pending service pack
  kov.qxinst.kovinst_servicepack:
    install_path: /opt/Product/win
    state: rolled_back
  register: rollback

- name: Say whether the level went down
  ansible.builtin.debug:
    msg: "{{ rollback.service_pack.before.level }} -> {{ rollback.service_pack.after.level }}"

- name: Commit the SDK's service pack, messages in French
  kov.qxinst.kovinst_servicepack:
    install_path: /opt/Product/win
    target: sdk
    state: committed
    language: fr

- name: Install the service pack 4 payload copied to the host, then keep it
  kov.qxinst.kovinst_servicepack:
    install_path: /opt/Product/win
    state: installed
    payload: /srv/payloads/SP4
    trusted_keys: /etc/kov/trusted-keys

- kov.qxinst.kovinst_servicepack:
    install_path: /opt/Product/win
    state: committed
'''

RETURN = r'''
resumed:
  description: Whether the task finished a transaction that was interrupted.
  returned: when it did
  type: bool
  sample: true
service_pack:
  description:
    - The target's service-pack level before and after the transaction (in check mode, after the
      dry run). Both are the same when nothing was pending.
  returned: success, and failures of the transaction itself
  type: dict
  contains:
    before:
      description: The level before, as in C(ansible_facts.kovinst.installation.service_pack).
      type: dict
      sample: {level: 3, last_level: 2, pending: true}
    after:
      description: The level after.
      type: dict
      sample: {level: 2, last_level: 0, pending: false}
result:
  description: The library's result code (null when the library was not called).
  returned: when kovinst ran the transaction
  type: int
  sample: -8
meaning:
  description: What the result code means.
  returned: when kovinst ran the transaction
  type: str
  sample: a control list is missing
messages:
  description: The messages the library collected.
  returned: when kovinst ran the transaction
  type: list
  elements: str
  sample: [Error Rollback - File /opt/Product/win/control/Drafting.SP3 is not found]
exit_status:
  description: The exit status of kovinst (0 done, 1 failed, 2 bad usage, 3 done but something needs action).
  returned: when kovinst ran the transaction
  type: int
cmd:
  description: The command that ran.
  returned: when kovinst ran the transaction
  type: list
  elements: str
files:
  description:
    - The files the transaction changes, as its dry run found them, at most O(diff_limit).
    - C(change) is C(added), C(removed) or C(changed).
  returned: in check mode or diff mode, when a service pack was pending and the dry run succeeded
  type: list
  elements: dict
  sample: [{path: /opt/Product/win/bin/DesignCoreExport.dll, change: removed}]
files_count:
  description: The number of files the transaction changes.
  returned: with C(files)
  type: int
  sample: 12
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.kov.qxinst.plugins.module_utils.kovinst import (
    PAYLOAD_ARGUMENT_SPEC, TARGETS, Kovinst, argument_spec, install_args, part_of, payload_of,
    resuming, run_transaction)

VERBS = {'committed': 'commit', 'rolled_back': 'rollback', 'installed': 'install-sp'}


def main():
    module = AnsibleModule(
        argument_spec=argument_spec(
            state=dict(type='str', required=True, choices=list(VERBS)),
            target=dict(type='str', default='main', choices=list(TARGETS)),
            diff_limit=dict(type='int', default=100),
            **PAYLOAD_ARGUMENT_SPEC
        ),
        required_if=[('state', 'installed', ['payload'])],
        supports_check_mode=True,
    )
    state = module.params['state']
    target = module.params['target']
    kovinst = Kovinst(module)
    head = payload_of(module, 'sp') if state == 'installed' else None

    status = kovinst.status()
    part = part_of(status, target)
    if target == 'sdk' and not part.get('installed'):
        module.fail_json(msg='no SDK is installed beside %s'
                         % status.get('installation', {}).get('folder'), target=target)
    before = part['service_pack']
    result = dict(state=state, target=target)
    verb = VERBS[state]
    # An install's own record is finished by running the same install.
    resumed = resuming(kovinst, status, verb)
    if resumed:
        result['resumed'] = True
    if state == 'installed':
        # The tool knows the payload installed by its manifest's SHA-256: the
        # same one again changes nothing (changed false), another one of the
        # same level is refused.
        title = 'install of service pack %d in %s' % (head['level'], part.get('folder'))
        args = install_args(module, verb, TARGETS[target])
    else:
        # Decided here, not by the tool's answer, so that the levels before
        # and after are returned alike for every run that had nothing to do.
        if not resumed and not before.get('pending'):
            module.exit_json(changed=False,
                             msg='no service pack is pending in %s' % part.get('folder'),
                             service_pack=dict(before=before, after=before), **result)
        title = '%s of service pack %s in %s' % (verb, before.get('level'), part.get('folder'))
        args = [verb] + TARGETS[target]

    def levels(outcome):
        return dict(service_pack=outcome.get('service_pack', dict(before=before)))

    run_transaction(kovinst, args, title, result, levels)


if __name__ == '__main__':
    main()
