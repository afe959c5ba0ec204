/* vellum.library: one image at the arena's library region, entered at _start. */
ENTRY(_start)

PHDRS
{
  text PT_LOAD FLAGS(5); /* read, execute */
  data PT_LOAD FLAGS(6); /* read, write */
}

SECTIONS
{
  . = 0x10010000;
  .text : { KEEP(*(.text.start)) *(.text .text.*) } :text
  .rodata : { *(.rodata .rodata.*) } :text
  /* Data on pages of its own: a 68k write to a page that holds translated code goes the
     emulator's slow way and throws that code away. */
  . = ALIGN(4096);
  .init_array : {
    __init_array_start = .;
    KEEP(*(SORT(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
  } :data
  .data : { *(.data .data.*) } :data
  .bss : { *(.bss .bss.* COMMON) } :data
  __image_end = .;
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.fini_array*) }
}

ASSERT(__image_end <= 0x10100000, "the image outgrows its arena region (0x10010000, 960 KiB)")
