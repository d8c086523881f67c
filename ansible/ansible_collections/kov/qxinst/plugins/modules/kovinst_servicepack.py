#!/usr/bin/python
# -*- coding: utf-8 -*-

from __future__ import (absolute_import, division, print_function)
__metaclass__ = type

DOCUMENTATION = r'''
---
module: kovinst_servicepack
short_description: Commit or roll back the pending service pack of an installed product tree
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
  - Installing a service pack (a payload) and parallel jobs are not options of this version.
version_added: 1.0.0
author:
  - QXINSTDATA maintainers
extends_documentation_fragment:
  - kov.qxinst.kovinst
  - ansible.builtin.action_common_attributes
options:
  state:
    description:
      - C(committed) makes the pending service pack permanent (its backups and its list are deleted).
      - C(rolled_back) undoes it (the replaced files are put back, the files it added are deleted),
        then checks the integrity of the tree.
    type: str
    required: true
    choices: [committed, rolled_back]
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
'''

RETURN = r'''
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
    TARGETS, Kovinst, argument_spec, part_of, run_transaction)

VERBS = {'committed': 'commit', 'rolled_back': 'rollback'}


def main():
    module = AnsibleModule(
        argument_spec=argument_spec(
            state=dict(type='str', required=True, choices=list(VERBS)),
            target=dict(type='str', default='main', choices=list(TARGETS)),
            diff_limit=dict(type='int', default=100),
        ),
        supports_check_mode=True,
    )
    state = module.params['state']
    target = module.params['target']
    kovinst = Kovinst(module)

    status = kovinst.status()
    part = part_of(status, target)
    if target == 'sdk' and not part.get('installed'):
        module.fail_json(msg='no SDK is installed beside %s'
                         % status.get('installation', {}).get('folder'), target=target)
    before = part['service_pack']
    result = dict(state=state, target=target)
    # Decided here, not by the tool's answer: kovinst reports a transaction
    # with nothing pending as a failure of the library.
    if not before.get('pending'):
        module.exit_json(changed=False, msg='no service pack is pending in %s' % part.get('folder'),
                         service_pack=dict(before=before, after=before), **result)

    verb = VERBS[state]
    title = '%s of service pack %s in %s' % (verb, before.get('level'), part.get('folder'))

    def levels(outcome):
        return dict(service_pack=outcome.get('service_pack', dict(before=before)))

    run_transaction(kovinst, [verb] + TARGETS[target], title, result, levels)


if __name__ == '__main__':
    main()
