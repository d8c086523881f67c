#!/usr/bin/python
# -*- coding: utf-8 -*-

from __future__ import (absolute_import, division, print_function)
__metaclass__ = type

DOCUMENTATION = r'''
---
module: kovinst_check
short_description: Check the integrity, the files, the prerequisites or the SDK of an installed product tree
description:
  - Runs C(kovinst check integrity), C(check files), C(check prereq) or C(check sdk) and returns the result and the
    findings. Changes nothing and always reports C(changed=false); runs in check mode too.
  - A finding does not fail the task. C(passed) says whether the check found nothing, C(needs_action)
    whether it found something to do; whether that fails the task is the playbook's choice
    (C(failed_when)).
  - The task fails only when the check cannot run (no installation found for C(integrity) or
    C(sdk), a table of contents that cannot be read, kovinst missing or refusing its arguments).
version_added: 1.0.0
author:
  - QXINSTDATA maintainers
extends_documentation_fragment:
  - kov.qxinst.kovinst
  - ansible.builtin.action_common_attributes
options:
  check:
    description:
      - C(integrity) checks that every item of the table of contents has its C(.toc) file and that
        every product is at the current service-pack level.
      - C(files) checks the installed files against what their packages delivered (size, SHA-256,
        read-only flag), as the records of the installs that made them keep it. A tree without
        any record (made by another tool) is no pass (C(needs_action) is true).
      - C(prereq) checks the machine (the product's prerequisites, memory, network adapter, system
        libraries); it needs no installation.
      - C(sdk) compares the service-pack levels of the installation and the SDK and says which step
        the SDK needs.
    type: str
    required: true
    choices: [integrity, files, prereq, sdk]
  target:
    description:
      - With C(check=integrity) or C(check=files), the part checked, C(main) (the installation) or C(sdk).
    type: str
    default: main
    choices: [main, sdk]
  ddraw_required:
    description:
      - With C(check=prereq), whether a missing or old C(ddraw.dll) counts.
    type: bool
    default: false
attributes:
  check_mode:
    support: full
  diff_mode:
    support: none
  platform:
    platforms: posix
seealso:
  - module: kov.qxinst.kovinst_facts
'''

EXAMPLES = r'''
- name: Check the integrity of the installation
  kov.qxinst.kovinst_check:
    install_path: /opt/Product/win
    check: integrity
  register: integrity
  failed_when: not integrity.passed

- name: Check that every installed file is as delivered
  kov.qxinst.kovinst_check:
    install_path: /opt/Product/win
    check: files
  register: files
  failed_when: not files.passed

- name: Check the machine, but only report
  kov.qxinst.kovinst_check:
    check: prereq
  register: prereq

- name: Ask what the SDK needs
  kov.qxinst.kovinst_check:
    install_path: /opt/Product/win
    check: sdk
  register: sdk_check

- name: Show it
  ansible.builtin.debug:
    var: sdk_check.messages
  when: sdk_check.needs_action
'''

RETURN = r'''
passed:
  description: Whether the check found nothing (kovinst exit status 0).
  returned: always
  type: bool
  sample: true
needs_action:
  description: Whether the check found something to do (kovinst exit status 3).
  returned: always
  type: bool
  sample: false
result:
  description: The library's result code of the check.
  returned: always
  type: int
  sample: 1
meaning:
  description: What the result code means.
  returned: always
  type: str
  sample: all components are at the service-pack level
messages:
  description: The findings, as the library's messages.
  returned: always
  type: list
  elements: str
  sample: ["Check Memory : OK", "Check Network adapter : OK", "Check DLLs : OK"]
error:
  description: The line kovinst printed for a failed check.
  returned: when the check failed
  type: str
findings:
  description:
    - With C(check=files), one entry per finding, C({kind, list, path, reason, expected, found});
      C(kind) is C(modified), C(missing), C(not_regular), C(read_only), C(unreadable) or
      C(bad_record); C(expected) and C(found) are C({size, sha256, read_only}) or null.
  returned: with check=files
  type: list
  elements: dict
  sample: [{kind: modified, list: DesignCore.SP4, path: win/bin/DesignCore.dll, reason: null}]
unrecorded:
  description: With C(check=files), the packages and hot fix without a record of their files.
  returned: with check=files
  type: list
  elements: str
installation:
  description: With C(check=sdk), the installation's service-pack level (C({level, last_level, pending})).
  returned: with check=sdk
  type: dict
sdk:
  description: With C(check=sdk), the SDK's service-pack level, null without an SDK.
  returned: with check=sdk
  type: dict
exit_status:
  description: The exit status of kovinst (0 nothing found, 1 the check failed, 3 something needs action).
  returned: always
  type: int
cmd:
  description: The command that ran.
  returned: always
  type: list
  elements: str
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.kov.qxinst.plugins.module_utils.kovinst import (
    EXIT_NEEDS_ACTION, EXIT_SUCCESS, EXIT_USAGE, TARGETS, Kovinst, argument_spec, report)


def main():
    module = AnsibleModule(
        argument_spec=argument_spec(
            check=dict(type='str', required=True, choices=['integrity', 'files', 'prereq', 'sdk']),
            target=dict(type='str', default='main', choices=list(TARGETS)),
            ddraw_required=dict(type='bool', default=False),
        ),
        supports_check_mode=True,
    )
    check = module.params['check']
    kovinst = Kovinst(module)
    if check == 'prereq':
        args = ['check', 'prereq'] + (['--ddraw-required'] if module.params['ddraw_required'] else [])
    else:
        # A check that finds no installation would look like a finding: the
        # status tells it apart and fails the task.
        kovinst.status()
        args = ['check', check] + (TARGETS[module.params['target']] if check in ('integrity', 'files')
                                   else [])
    outcome = kovinst.run(args)
    if outcome['exit_status'] == EXIT_USAGE or outcome.get('result') is None:
        kovinst.fail(outcome)
    result = report(outcome)
    result.update(passed=outcome['exit_status'] == EXIT_SUCCESS,
                  needs_action=outcome['exit_status'] == EXIT_NEEDS_ACTION)
    for key in ('error', 'installation', 'sdk', 'findings', 'unrecorded'):
        if key in outcome and not (check in ('integrity', 'files') and key == 'sdk'):
            result[key] = outcome[key]
    module.exit_json(changed=False, **result)


if __name__ == '__main__':
    main()
