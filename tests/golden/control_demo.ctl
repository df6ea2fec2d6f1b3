@ $F000 start
@ $F000 org
@ $F000 label=demo
c $F000 Prints two messages and plays middle C
@ $F011 label=nextchar
@ $F01A label=tune
@ $F024 label=clear
c $F024 Clears the screen; prints 12345 through the calculator
@ $F028 label=number
i $F032
@ $F040 org
@ $F040 label=message1
b $F040 First message, printed by PR-STRING
i $F05E
@ $F060 org
@ $F060 label=message2
b $F060 Second message, printed by RST 10h, ended by FFh
i $F07B
