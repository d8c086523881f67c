#!/usr/bin/python
# -*- coding: utf-8 -*-

from __future__ import (absolute_import, division, print_function)
__metaclass__ = type

DOCUMENTATION = r'''
---
module: kovinst_facts
short_description: Gather the levels, products and languages of an installed product tree
description:
  - Runs C(kovinst status --json) on the managed host and sets its object, unchanged, as
    C(ansible_facts.kovinst). It holds the installation's levels, pending service pack, hot fix, products,
    configurations, languages, and the SDK beside it.
  - Fails when no installation is found or its table of contents cannot be read.
  - Changes nothing; runs in check mode too.
version_added: 1.0.0
author:
  - QXINSTDATA maintainers
extends_documentation_fragment:
  - kov.qxinst.kovinst
  - ansible.builtin.action_common_attributes
  - ansible.builtin.action_common_attributes.facts
attributes:
  check_mode:
    support: full
  diff_mode:
    support: none
  facts:
    support: full
  platform:
    platforms: posix
seealso:
  - module: kov.qxinst.kovinst_servicepack
  - module: kov.qxinst.kovinst_hotfix
'''

EXAMPLES = r'''
- name: Read the installation
  kov.qxinst.kovinst_facts:
    install_path: /opt/Product/win

- name: Show the service-pack level
  ansible.builtin.debug:
    msg: "Service pack {{ ansible_facts.kovinst.installation.service_pack.level }}"

- name: Roll back where a service pack 3 is pending
  kov.qxinst.kovinst_servicepack:
    install_path: /opt/Product/win
    state: rolled_back
  when:
    - ansible_facts.kovinst.installation.service_pack.pending
    - ansible_facts.kovinst.installation.service_pack.level == 3
'''

RETURN = r'''
ansible_facts:
  description: The facts gathered.
  returned: always
  type: dict
  contains:
    kovinst:
      description:
        - The object C(kovinst status --json) prints, as it prints it; keys that a later C(kovinst)
          adds come through as well.
      returned: always
      type: dict
      contains:
        command:
          description: C(status).
          type: str
          returned: always
        result:
          description: The library's result code of opening the installation (0).
          type: int
          returned: always
        exit_status:
          description: The tool's exit status (0).
          type: int
          returned: always
        messages:
          description: The lines the library collected.
          type: list
          elements: str
          returned: always
        installation:
          description: The installation.
          type: dict
          returned: always
          contains:
            folder:
              description: The installation's folder.
              type: str
              sample: /opt/Product/win
            parent_folder:
              description: Its parent folder, where an SDK is looked for.
              type: str
              sample: /opt/Product
            tables:
              description: The number of tables of contents loaded.
              type: int
              sample: 4
            ga_level:
              description: The GA level.
              type: str
              sample: R2026
            service_pack:
              description: The service-pack level.
              type: dict
              contains:
                level:
                  description: The current service-pack level.
                  type: int
                  sample: 3
                last_level:
                  description: The level before the pending service pack (0 when none is pending).
                  type: int
                  sample: 2
                pending:
                  description: Whether a service pack is pending (can be committed or rolled back).
                  type: bool
                  sample: true
            hot_fix:
              description: The installed hot fix, null when none is installed.
              type: dict
              contains:
                name:
                  description: The hot fix's name.
                  type: str
                  sample: HF2_7
                level:
                  description: Its level.
                  type: int
                  sample: 7
            products:
              description: The installed products.
              type: list
              elements: str
              sample: [DesignCore, Drafting]
            configurations:
              description: The installed configurations.
              type: list
              elements: str
              sample: [DesignSuite]
            languages:
              description: The installed languages, comma-separated; null when none are listed.
              type: str
              sample: French,German,Japanese
            fonts:
              description: The fonts setting; null when none.
              type: str
        sdk:
          description:
            - The SDK beside the installation. Without an SDK table of contents only C(folder)
              (null when there is no SDK folder) and C(installed) (false).
          type: dict
          returned: always
          contains:
            folder:
              description: The SDK's folder, null when there is none.
              type: str
              sample: /opt/Product/ZEB2
            installed:
              description: Whether an SDK table of contents is loaded.
              type: bool
            tables:
              description: The number of its tables of contents.
              type: int
            ga_level:
              description: Its GA level.
              type: str
            service_pack:
              description: Its service-pack level, as for the installation.
              type: dict
            products:
              description: Its products.
              type: list
              elements: str
            configurations:
              description: Its configurations.
              type: list
              elements: str
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.kov.qxinst.plugins.module_utils.kovinst import Kovinst, argument_spec


def main():
    module = AnsibleModule(argument_spec=argument_spec(), supports_check_mode=True)
    status = Kovinst(module).status()
    # The object as the tool printed it, without what the runner added.
    facts = dict((key, value) for key, value in status.items() if key not in ('cmd', 'stderr'))
    module.exit_json(changed=False, ansible_facts=dict(kovinst=facts))


if __name__ == '__main__':
    main()
