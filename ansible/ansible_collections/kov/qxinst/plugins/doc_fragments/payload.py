# -*- coding: utf-8 -*-
# The options of the modules of kov.qxinst that install a payload.

from __future__ import (absolute_import, division, print_function)
__metaclass__ = type


class ModuleDocFragment(object):

    DOCUMENTATION = r'''
options:
  allow_unsigned:
    description:
      - Installs a payload without a signature (C(payload.sig)), with a warning. It is for one's own test
        payloads only, as a vendor's payload is signed. A signature that does not verify is refused
        all the same.
    type: bool
    default: false
  trusted_keys:
    description:
      - The folders of the trusted public keys, C(;)-separated, set as C(KOVTrustedKeys) for
        C(kovinst). Without it, the setting of the module's environment holds, else the folder of
        trusted keys where the tool is installed.
    type: str
'''
