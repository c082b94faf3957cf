// placeholder: implementation arrives with its subsystem
