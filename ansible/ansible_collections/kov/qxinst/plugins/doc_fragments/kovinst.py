# -*- coding: utf-8 -*-
# The options every module of kov.qxinst shares.

from __future__ import (absolute_import, division, print_function)
__metaclass__ = type


class ModuleDocFragment(object):

    DOCUMENTATION = r'''
options:
  executable:
    description:
      - The path of C(kovinst) on the managed host.
      - Without it, C(kovinst) is looked for on the C(PATH).
    type: path
  install_path:
    description:
      - The installation folders to search, C(;)-separated, given to C(kovinst) as C(--install-path)
        (it stands for C(KOVInstallPath) in that run). The first that holds C(control/PRESENT) is
        the installation; an SDK in its parent folder is found with it.
      - Without it, the C(KOVInstallPath) of the module's environment is searched.
    type: str
  catalog_path:
    description:
      - The folders of the message catalogs, C(;)-separated, set as C(KOVMsgCatalogPath) for
        C(kovinst).
      - Without it, the setting of the module's environment holds, else the folder where the
        catalogs are installed.
    type: str
  language:
    description:
      - The language of the catalog messages (C(fr), ...), given to C(kovinst) as C(--lang)
        (it stands for C(KOVLanguage) in that run).
    type: str
requirements:
  - C(kovinst) on the managed host (Linux or another POSIX system; see the collection's
    documentation for Windows hosts).
notes:
  - The modules run C(kovinst --json) from an argument list, never through a shell.
'''
