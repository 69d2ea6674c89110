# gpsim's instructions_14bit.asm, written for the 16F628, made to build for the 16F84A.
s/p=16f628/p=16f84a/
s/p16f628\.inc/p16f84a.inc/
s/^\(GPR_DATA[ \t]*\)UDATA\b/\1UDATA_SHR/
