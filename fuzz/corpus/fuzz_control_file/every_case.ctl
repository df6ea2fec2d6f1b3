@ $0DAF label=cls
@ $8000 label=start
c $8000 Main loop
@ $8010 label=my_loop
@ $8020 label=L1st
@ $8030 label=ld_2
@ $8040 label=start_2
c $8100 Continues the main loop
i $8200
c $8800 Overlapped
b $8C00 Table
i $8D00
@ $9000 label=datum
@ $A000 label=Gr_n
c $A000
i $A010
@ $C000 label=CODE
b $C000 Backwards
i $C001
c $F000 To the end
