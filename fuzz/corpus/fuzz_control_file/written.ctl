@ $0DAF start
@ $0DAF org
@ $0DAF label=cls
# a block for the label above, no description
b $0DAF
i $0DB0
@ $8000 org
@ $8000 label=start
c $8000 Main loop
@ $8010 label=my_loop
@ $8020 label=L1st
@ $8030 label=ld_2
@ $8040 label=start_2
c $8100 Continues the main loop
i $8200
@ $8800 org
c $8800 Overlapped
b $8C00 Table
@ $8C05 label=entry
B $8C05
i $8D00
@ $8E00 org
@ $8E00 label=resumed
# a block for the label above, no description
c $8E00
@ $8E10 label=later
@ $9000 label=datum
# a block for the label above, no description
b $9000
i $9001
@ $9100 org
b $9100 Macros #CHR(35)FOR, #CHR(35)R32768 and #CHR(35)CHR(35) #CHR(35)
i $9110
@ $A000 org
@ $A000 label=Gr_n
c $A000
i $A010
@ $C000 org
@ $C000 label=CODE
b $C000 Backwards
i $C001
@ $F000 org
c $F000 To the end
