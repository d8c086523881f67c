#!/usr/bin/python
# -*- coding: utf-8 -*-

from __future__ import (absolute_import, division, print_function)
__metaclass__ = type

DOCUMENTATION = r'''
---
module: kovinst_hotfix
short_description: Install or remove the hot fix of an installed product tree
description:
  - Removes the installed hot fix with C(kovinst remove-hotfix). Its files are put back and its
    control list, C(.toc) file and C(LevelHFX.txt) are deleted.
  - Idempotent. The module first reads C(kovinst status --json); with no hot fix installed there is
    nothing to do and the task reports C(changed=false).
  - In check mode the removal runs as C(kovinst --dry-run), which changes nothing on the host, and
    the task reports whether the real run would change the tree, or fails as the real run would.
  - In diff mode the files the removal changes are listed, at most O(diff_limit) of them, with their
    number.
  - A removal that fails fails the task, with the library's result code, its meaning and its
    messages.
  - C(state=present) installs the hot-fix payload in the folder O(payload) with
    C(kovinst install-hotfix). It counts as installed, and the task reports C(changed=false), when
    C(kovinst) finds that hot fix installed from a payload of the same manifest (its SHA-256). Another
    hot fix installed, or another payload of the same name and level, is refused (the task fails);
    remove it first.
  - A refused payload fails the task with the result code (C(-30) to C(-39), C(-40) while a service
    pack is pending, C(-41) when a link inside the tree leads a delivered path into a control folder
    or to another delivered file), its meaning and the library's messages.
  - An interrupted transaction of the operation the task runs (shown by C(kovinst status)) is
    finished, and the task reports C(changed=true) and C(resumed=true); an interrupted install of
    the same payload is finished by C(state=present), and backed out by C(state=absent)
    (C(kovinst remove-hotfix)). One of another operation fails the task, naming the commands that finish
    it and back it out.
  - A transaction at work on the tree (C(in_progress) in C(kovinst status)) is no interruption; the
    task fails, changing nothing, and is run again once that one is done.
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
      - C(absent) removes the installed hot fix.
      - C(present) installs the hot fix of O(payload).
    type: str
    default: absent
    choices: [absent, present]
  diff_limit:
    description:
      - The most files listed in diff mode and in the result's C(files).
    type: int
    default: 100
  payload:
    description:
      - With C(state=present), the folder of the hot-fix payload on the managed host.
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
  - module: kov.qxinst.kovinst_servicepack
'''

EXAMPLES = r'''
- name: Remove the hot fix
  kov.qxinst.kovinst_hotfix:
    install_path: /opt/Product/win
    state: absent
  register: hotfix

- name: Say which hot fix went
  ansible.builtin.debug:
    msg: "Removed {{ hotfix.hot_fix.before.name }}"
  when: hotfix is changed

- name: Install the hot fix copied to the host
  kov.qxinst.kovinst_hotfix:
    install_path: /opt/Product/win
    state: present
    payload: /srv/payloads/HF4_8
'''

RETURN = r'''
resumed:
  description: Whether the task finished a transaction that was interrupted.
  returned: when it did
  type: bool
  sample: true
hot_fix:
  description:
    - The hot fix before and after the removal (in check mode, after the dry run); each
      C({name, level}) or null.
  returned: always
  type: dict
  contains:
    before:
      description: The hot fix that was installed, null when none was.
      type: dict
      sample: {name: HF2_7, level: 7}
    after:
      description: The hot fix installed afterwards; not returned when the removal failed.
      type: dict
      sample: null
result:
  description: The library's result code (null when the library was not called).
  returned: when kovinst ran the removal
  type: int
  sample: 0
meaning:
  description: What the result code means.
  returned: when kovinst ran the removal
  type: str
  sample: the hot fix is removed
messages:
  description: The messages the library collected.
  returned: when kovinst ran the removal
  type: list
  elements: str
exit_status:
  description: The exit status of kovinst (0 done, 1 failed, 2 bad usage, 3 done but something needs action).
  returned: when kovinst ran the removal
  type: int
cmd:
  description: The command that ran.
  returned: when kovinst ran the removal
  type: list
  elements: str
files:
  description:
    - The files the removal changes, as its dry run found them, at most O(diff_limit).
    - C(change) is C(added), C(removed) or C(changed).
  returned: in check mode or diff mode, when a hot fix was installed and the dry run succeeded
  type: list
  elements: dict
  sample: [{path: /opt/Product/win/LevelHFX.txt, change: removed}]
files_count:
  description: The number of files the removal changes.
  returned: with C(files)
  type: int
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.kov.qxinst.plugins.module_utils.kovinst import (
    PAYLOAD_ARGUMENT_SPEC, Kovinst, argument_spec, install_args, payload_of, resuming,
    run_transaction, succeeded)


def main():
    module = AnsibleModule(
        argument_spec=argument_spec(
            state=dict(type='str', default='absent', choices=['absent', 'present']),
            diff_limit=dict(type='int', default=100),
            **PAYLOAD_ARGUMENT_SPEC
        ),
        required_if=[('state', 'present', ['payload'])],
        supports_check_mode=True,
    )
    state = module.params['state']
    kovinst = Kovinst(module)
    head = payload_of(module, 'hf') if state == 'present' else None
    status = kovinst.status()
    installation = status['installation']
    before = installation.get('hot_fix')
    result = dict(state=state)
    # An install's own record is finished by running the same install.
    resumed = resuming(kovinst, status, 'install-hotfix' if state == 'present' else 'remove-hotfix')
    if resumed:
        result['resumed'] = True
    if state == 'present':
        # The tool knows the hot fix installed by its manifest's SHA-256: the
        # same one again changes nothing (changed false), another one is
        # refused.
        wanted = dict(name=head['name'], level=head['level'])
        args = install_args(module, 'install-hotfix')
        title = 'install of hot fix %s in %s' % (head['name'], installation.get('folder'))
        dry_after = wanted
    else:
        if not resumed and before is None:
            module.exit_json(changed=False,
                             msg='no hot fix is installed in %s' % installation.get('folder'),
                             hot_fix=dict(before=None, after=None), **result)
        args = ['remove-hotfix']
        title = 'removal of hot fix %s in %s' % ((before or {}).get('name'),
                                                 installation.get('folder'))
        dry_after = None

    def levels(outcome):
        if not succeeded(outcome):
            return dict(hot_fix=dict(before=before))
        if outcome.get('dry_run'):
            return dict(hot_fix=dict(before=before, after=dry_after))
        return dict(hot_fix=dict(before=before, after=kovinst.status()['installation'].get('hot_fix')))

    run_transaction(kovinst, args, title, result, levels)


if __name__ == '__main__':
    main()
