#!/usr/bin/python
# -*- coding: utf-8 -*-

from __future__ import (absolute_import, division, print_function)
__metaclass__ = type

DOCUMENTATION = r'''
---
module: kovinst_hotfix
short_description: Remove the hot fix of an installed product tree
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
  - Installing a hot fix (C(state=present) with a payload) is not an option of this version.
version_added: 1.0.0
author:
  - QXINSTDATA maintainers
extends_documentation_fragment:
  - kov.qxinst.kovinst
  - ansible.builtin.action_common_attributes
options:
  state:
    description:
      - C(absent) removes the installed hot fix.
    type: str
    default: absent
    choices: [absent]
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
'''

RETURN = r'''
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
    Kovinst, argument_spec, run_transaction, succeeded)


def main():
    module = AnsibleModule(
        argument_spec=argument_spec(
            state=dict(type='str', default='absent', choices=['absent']),
            diff_limit=dict(type='int', default=100),
        ),
        supports_check_mode=True,
    )
    kovinst = Kovinst(module)
    installation = kovinst.status()['installation']
    before = installation.get('hot_fix')
    result = dict(state=module.params['state'])
    if before is None:
        module.exit_json(changed=False,
                         msg='no hot fix is installed in %s' % installation.get('folder'),
                         hot_fix=dict(before=None, after=None), **result)

    def levels(outcome):
        if not succeeded(outcome):
            return dict(hot_fix=dict(before=before))
        if outcome.get('dry_run'):
            return dict(hot_fix=dict(before=before, after=None))
        return dict(hot_fix=dict(before=before, after=kovinst.status()['installation'].get('hot_fix')))

    title = 'removal of hot fix %s in %s' % (before.get('name'), installation.get('folder'))
    run_transaction(kovinst, ['remove-hotfix'], title, result, levels)


if __name__ == '__main__':
    main()
